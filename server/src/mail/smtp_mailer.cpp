#include "core/secrets.h"
#include "mail/mail_text.h"
#include "mail/mailer.h"
#include "mail/tls_stream.h"

#include <cctype>

namespace veldorn::server {
namespace {

using mailtext::oneLine;

constexpr std::chrono::seconds kTimeout{30};

// A relay's reply quoted in an error, cut short so a hostile relay cannot flood the log.
std::string quoted(const std::string& line) {
    return oneLine(line.substr(0, 200));
}

class SmtpDialogue {
public:
    explicit SmtpDialogue(TlsStream& stream) : m_stream(stream) {}

    // Reads one reply (all its lines) and checks its code class; returns the text of each line.
    // `step` names what was asked, never with its arguments, which may hold credentials.
    std::vector<std::string> expect(char codeClass, const char* step) {
        std::vector<std::string> lines;
        std::string code;
        for (;;) {
            const std::string line = m_stream.readLine();
            const bool wellFormed = line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                                    std::isdigit(static_cast<unsigned char>(line[1])) &&
                                    std::isdigit(static_cast<unsigned char>(line[2])) &&
                                    (line.size() == 3 || line[3] == ' ' || line[3] == '-') &&
                                    (code.empty() || line.compare(0, 3, code) == 0);
            if (!wellFormed || lines.size() > 1000)
                throw MailError(std::string("malformed SMTP reply to ") + step);
            code = line.substr(0, 3);
            lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
            if (line.size() > 3 && line[3] == '-')
                continue;
            if (line[0] != codeClass)
                throw MailError(std::string("SMTP server refused ") + step + ": " + quoted(line));
            return lines;
        }
    }

    std::vector<std::string> command(const std::string& line, char codeClass, const char* step) {
        m_stream.write(line + "\r\n");
        return expect(codeClass, step);
    }

    // EHLO, answering whether the relay offers STARTTLS.
    bool hello() {
        bool startTls = false;
        for (const std::string& capability : command("EHLO veldorn", '2', "EHLO")) {
            std::string keyword = capability.substr(0, capability.find(' '));
            for (char& c : keyword)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            startTls = startTls || keyword == "STARTTLS";
        }
        return startTls;
    }

private:
    TlsStream& m_stream;
};

// A line that starts with "." gets another one, so no line of the message can end the DATA.
std::string dotStuffed(const std::string& data) {
    std::string stuffed;
    stuffed.reserve(data.size() + 16);
    bool lineStart = true;
    for (const char c : data) {
        if (lineStart && c == '.')
            stuffed += '.';
        stuffed += c;
        lineStart = c == '\n';
    }
    return stuffed;
}

} // namespace

SmtpMailer::SmtpMailer(const std::string& url, std::string from, const std::string& caFile)
    : m_relay(parseSmtpUrl(url)), m_from(std::move(from)),
      m_tls(std::make_shared<const TlsClientContext>(caFile)) {}

void SmtpMailer::send(const MailMessage& message) {
    // Checked before connecting: "RCPT TO:<a@x.ru,b@y.ru>" would reach every address in the list.
    requireOneRecipient(message);
    TlsStream stream(m_relay.host, m_relay.port, kTimeout);
    if (m_relay.implicitTls)
        stream.startTls(*m_tls);
    SmtpDialogue smtp(stream);
    smtp.expect('2', "the connection");
    const bool offersStartTls = smtp.hello();
    if (!stream.encrypted()) {
        if (offersStartTls) {
            smtp.command("STARTTLS", '2', "STARTTLS");
            stream.startTls(*m_tls);
            // What the relay said before the upgrade is not to be trusted; ask again.
            (void)smtp.hello();
        } else if (!stream.peerIsLoopback()) {
            throw MailError("SMTP host " + m_relay.host +
                            " does not offer STARTTLS; mail is not sent unencrypted to a relay on another "
                            "machine (use smtps:// if the relay takes TLS on connect)");
        }
    }
    if (!m_relay.user.empty()) {
        const std::string plain =
            std::string(1, '\0') + m_relay.user + std::string(1, '\0') + m_relay.password;
        smtp.command("AUTH PLAIN " + mailtext::base64(plain), '2', "AUTH");
    }
    smtp.command("MAIL FROM:<" + oneLine(mailtext::bareAddress(m_from)) + ">", '2', "MAIL FROM");
    smtp.command("RCPT TO:<" + oneLine(message.to) + ">", '2', "RCPT TO");
    smtp.command("DATA", '3', "DATA");
    stream.write(dotStuffed(renderMail(m_from, message, secrets::randomHex(12) + "@veldorn")) + ".\r\n");
    smtp.expect('2', "the message");
    // The relay has taken the message; a failed goodbye must not report it as unsent.
    try {
        (void)smtp.command("QUIT", '2', "QUIT");
    } catch (const MailError&) {
    }
}

} // namespace veldorn::server
