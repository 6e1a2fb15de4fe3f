#include "fake_smtp_relay.h"
#include "mail/mailer.h"
#include "mail/smtp_url.h"
#include "test_certificate.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <optional>
#include <sodium.h>

namespace veldorn::server {
namespace {

using testing::FakeSmtpRelay;
using testing::TestCertificate;

// Percent-encoded in the address; what the relay must receive is the decoded form.
constexpr const char* kUserInUrl = "shop%40example.com";
constexpr const char* kPasswordInUrl = "p%3Ass@w0rd";
constexpr const char* kUser = "shop@example.com";
constexpr const char* kPassword = "p:ss@w0rd";

const MailMessage kMessage{"client@example.com", "Сброс пароля",
                           "Здравствуйте!\nСсылка: https://crm.example/reset-password?token=t0ken\n.\n"};

// A PEM file of trusted certificates for one test.
class CaFile {
public:
    explicit CaFile(const std::string& pem)
        : m_path(std::filesystem::temp_directory_path() /
                 ("veldorn-ca-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++) + ".pem")) {
        std::ofstream(m_path) << pem;
    }
    ~CaFile() { std::filesystem::remove(m_path); }
    [[nodiscard]] std::string path() const { return m_path.string(); }

private:
    static inline int s_next = 0;
    std::filesystem::path m_path;
};

const TestCertificate& localhostCertificate() {
    static const TestCertificate certificate =
        testing::makeSelfSignedCertificate("localhost", "DNS:localhost");
    return certificate;
}

std::string url(const std::string& scheme, const std::string& host, int port, bool credentials = true) {
    const std::string userInfo = credentials ? std::string(kUserInUrl) + ":" + kPasswordInUrl + "@" : "";
    return scheme + "://" + userInfo + host + ":" + std::to_string(port);
}

// The text body of a message as rendered: base64 after the blank line that ends the headers.
std::string decodedBody(const std::string& message) {
    const auto start = message.find("\r\n\r\n");
    if (start == std::string::npos)
        return {};
    std::string encoded;
    for (const char c : message.substr(start + 4))
        if (c != '\r' && c != '\n')
            encoded += c;
    std::string out(encoded.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), encoded.data(),
                          encoded.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return {};
    out.resize(length);
    return out;
}

std::optional<FakeSmtpRelay::Command> find(const std::vector<FakeSmtpRelay::Command>& commands,
                                           const std::string& prefix) {
    for (const auto& command : commands)
        if (command.line.starts_with(prefix))
            return command;
    return std::nullopt;
}

struct Delivery {
    const char* name;
    const char* scheme;
    const char* host;
    bool implicitTls;
    bool offerStartTls;
    const char* subjectAltName;
    bool credentials;
};

void PrintTo(const Delivery& c, std::ostream* out) {
    *out << c.name;
}

class SmtpDelivery : public ::testing::TestWithParam<Delivery> {};

TEST_P(SmtpDelivery, MessageArrivesIntactAndCredentialsOnlyOverTls) {
    const Delivery& c = GetParam();
    const TestCertificate certificate = testing::makeSelfSignedCertificate("relay", c.subjectAltName);
    const CaFile trusted(certificate.certificatePem);
    FakeSmtpRelay relay({.implicitTls = c.implicitTls, .offerStartTls = c.offerStartTls}, certificate);
    SmtpMailer mailer(url(c.scheme, c.host, relay.port(), c.credentials), "Veldorn <no-reply@veldorn.test>",
                      trusted.path());

    ASSERT_NO_THROW(mailer.send(kMessage));

    const std::string message = relay.message();
    EXPECT_NE(message.find("To: client@example.com\r\n"), std::string::npos) << message;
    EXPECT_EQ(decodedBody(message), kMessage.body);
    const auto commands = relay.commands();
    const auto mailFrom = find(commands, "MAIL FROM:<no-reply@veldorn.test>");
    ASSERT_TRUE(mailFrom.has_value());
    const bool tlsExpected = c.implicitTls || c.offerStartTls;
    EXPECT_EQ(mailFrom->encrypted, tlsExpected);
    if (c.offerStartTls) {
        // Asked in plain text, then the greeting is repeated over TLS before anything else.
        ASSERT_GE(commands.size(), 3u);
        EXPECT_EQ(commands[0].line, "EHLO veldorn");
        EXPECT_EQ(commands[1].line, "STARTTLS");
        EXPECT_FALSE(commands[1].encrypted);
        EXPECT_EQ(commands[2].line, "EHLO veldorn");
        EXPECT_TRUE(commands[2].encrypted);
    }
    const auto auth = find(commands, "AUTH PLAIN ");
    ASSERT_EQ(auth.has_value(), c.credentials);
    if (auth) {
        EXPECT_TRUE(auth->encrypted);
        const std::string plain = std::string(1, '\0') + kUser + std::string(1, '\0') + kPassword;
        std::string expected(sodium_base64_ENCODED_LEN(plain.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(expected.data(), expected.size(),
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                          sodium_base64_VARIANT_ORIGINAL);
        expected.pop_back();
        EXPECT_EQ(auth->line, "AUTH PLAIN " + expected);
    }
    for (const auto& command : commands) {
        if (!command.encrypted) {
            EXPECT_EQ(command.line.find("AUTH"), std::string::npos) << command.line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Relays, SmtpDelivery,
    ::testing::Values(Delivery{"StartTls", "smtp", "localhost", false, true, "DNS:localhost", true},
                      Delivery{"ImplicitTls", "smtps", "localhost", true, false, "DNS:localhost", true},
                      Delivery{"ImplicitTlsToIpAddress", "smtps", "127.0.0.1", true, false, "IP:127.0.0.1",
                               true},
                      Delivery{"PlainOnLoopback", "smtp", "127.0.0.1", false, false, "DNS:localhost", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refusal {
    const char* name;
    const char* scheme;
    bool implicitTls;
    bool injectAfterStartTls;
    const char* relayName; // the name in the relay's certificate
    bool trusted;          // whether the client trusts that certificate
    const char* error;     // part of the expected MailError text
};

void PrintTo(const Refusal& c, std::ostream* out) {
    *out << c.name;
}

class SmtpRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(SmtpRefusal, NothingIsSentOverAnUnsoundConnection) {
    const Refusal& c = GetParam();
    const TestCertificate relayCertificate =
        testing::makeSelfSignedCertificate(c.relayName, std::string("DNS:") + c.relayName);
    const CaFile trusted(c.trusted ? relayCertificate.certificatePem : localhostCertificate().certificatePem);
    FakeSmtpRelay relay({.implicitTls = c.implicitTls,
                         .offerStartTls = !c.implicitTls,
                         .injectAfterStartTls = c.injectAfterStartTls},
                        relayCertificate);
    SmtpMailer mailer(url(c.scheme, "localhost", relay.port()), "no-reply@veldorn.test", trusted.path());

    try {
        mailer.send(kMessage);
        ADD_FAILURE() << "sent over an unsound connection";
    } catch (const MailError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find(c.error), std::string::npos) << text;
        EXPECT_EQ(text.find("w0rd"), std::string::npos) << text;
    }
    for (const auto& command : relay.commands()) {
        EXPECT_FALSE(command.line.starts_with("AUTH")) << command.line;
        EXPECT_FALSE(command.line.starts_with("MAIL")) << command.line;
    }
    EXPECT_TRUE(relay.message().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Relays, SmtpRefusal,
    ::testing::Values(
        Refusal{"UntrustedStartTls", "smtp", false, false, "localhost", false, "not accepted"},
        Refusal{"WrongNameStartTls", "smtp", false, false, "relay.example", true, "not accepted"},
        Refusal{"UntrustedImplicitTls", "smtps", true, false, "localhost", false, "not accepted"},
        Refusal{"WrongNameImplicitTls", "smtps", true, false, "relay.example", true, "not accepted"},
        Refusal{"ReplyInjectedBeforeHandshake", "smtp", false, true, "localhost", true,
                "ahead of the TLS handshake"}),
    [](const auto& info) { return std::string(info.param.name); });

// "RCPT TO:<a@x.ru,b@y.ru>" names every address in the list to the relay: a recipient that is not
// one mailbox is refused before any connection, and the next mail still goes out as usual.
TEST(SmtpRecipient, AnythingButOneMailboxNeverReachesRcptTo) {
    FakeSmtpRelay relay({.offerStartTls = true}, localhostCertificate());
    const CaFile trusted(localhostCertificate().certificatePem);
    SmtpMailer mailer(url("smtp", "localhost", relay.port(), false), "no-reply@veldorn.test", trusted.path());
    for (const char* bad : {"c1@example.com,c2@example.com", "c1@example.com>,<c2@example.com", "@", "a@b",
                            "c1@example.com\r\nRCPT TO:<c2@example.com>"}) {
        MailMessage message = kMessage;
        message.to = bad;
        EXPECT_THROW(mailer.send(message), MailError) << bad;
    }
    ASSERT_NO_THROW(mailer.send(kMessage));
    std::vector<std::string> recipients;
    for (const auto& command : relay.commands())
        if (command.line.starts_with("RCPT"))
            recipients.push_back(command.line);
    EXPECT_EQ(recipients, std::vector<std::string>{"RCPT TO:<client@example.com>"});
}

// An address of this machine that is not a loopback one: connections to it count as remote.
std::optional<std::string> nonLoopbackAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<std::string> found;
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &address, text, sizeof text))
            found = text;
    }
    freeifaddrs(list);
    return found;
}

TEST(SmtpRemoteRelay, WithoutStartTlsIsRefusedBeforeCredentialsOrMessage) {
    const auto address = nonLoopbackAddress();
    if (!address)
        GTEST_SKIP() << "this machine has no non-loopback IPv4 address";
    FakeSmtpRelay relay({.offerStartTls = false, .bindAddress = *address}, localhostCertificate());
    SmtpMailer mailer(url("smtp", *address, relay.port()), "no-reply@veldorn.test");

    try {
        mailer.send(kMessage);
        ADD_FAILURE() << "mail went in plain text to a remote relay";
    } catch (const MailError& e) {
        EXPECT_NE(std::string(e.what()).find("does not offer STARTTLS"), std::string::npos) << e.what();
    }
    const auto commands = relay.commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].line, "EHLO veldorn");
}

TEST(SmtpTrustStore, SystemStoreHonoursSslCertFile) {
    const CaFile trusted(localhostCertificate().certificatePem);
    const char* previous = std::getenv("SSL_CERT_FILE");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("SSL_CERT_FILE", trusted.path().c_str(), 1);
    FakeSmtpRelay relay({.implicitTls = true}, localhostCertificate());
    SmtpMailer mailer(url("smtps", "localhost", relay.port()), "no-reply@veldorn.test");
    if (saved)
        ::setenv("SSL_CERT_FILE", saved->c_str(), 1);
    else
        ::unsetenv("SSL_CERT_FILE");

    EXPECT_NO_THROW(mailer.send(kMessage));
    EXPECT_EQ(decodedBody(relay.message()), kMessage.body);
}

TEST(SmtpUrl, ReadsEveryForm) {
    struct Case {
        const char* url;
        bool implicitTls;
        const char* host;
        int port;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"smtp://mail.example.com", false, "mail.example.com", 25, "", ""},
        {"smtps://mail.example.com/", true, "mail.example.com", 465, "", ""},
        {"smtp://user@mail.example.com:587", false, "mail.example.com", 587, "user", ""},
        {"smtps://a%40b.c:p%3A%25%2F@mail.example.com:2465", true, "mail.example.com", 2465, "a@b.c", "p:%/"},
        {"smtp://u:raw@at@[::1]:2525", false, "::1", 2525, "u", "raw@at"},
        {"smtp://[2001:db8::1]", false, "2001:db8::1", 25, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const SmtpRelay relay = parseSmtpUrl(c.url);
        EXPECT_EQ(relay.implicitTls, c.implicitTls);
        EXPECT_EQ(relay.host, c.host);
        EXPECT_EQ(relay.port, c.port);
        EXPECT_EQ(relay.user, c.user);
        EXPECT_EQ(relay.password, c.password);
    }
}

TEST(SmtpUrl, RefusesMalformedAddressesWithoutRepeatingThePassword) {
    for (const char* bad :
         {"http://mail.example.com", "smtp://", "smtp://u:hunter2@",
          "smtp://u:hunter2@host:", "smtp://u:hunter2@host:99999", "smtp://u:hunter2@host:25x",
          "smtp://u:hunter2%zz@host", "smtp://u:hunter2@[::1", "smtp://u:hunter2@host/path:25"}) {
        SCOPED_TRACE(bad);
        try {
            (void)parseSmtpUrl(bad);
            ADD_FAILURE() << "accepted";
        } catch (const MailError& e) {
            EXPECT_EQ(std::string(e.what()).find("hunter2"), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace veldorn::server
