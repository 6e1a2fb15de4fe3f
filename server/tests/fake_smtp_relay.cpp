/*
 * Plays an SMTP server for exactly one client connection, on a thread started by the constructor,
 * and records what the client sent. Each command is stored with whether it came over TLS, so a
 * test can tell what was sent in the clear. The accessors first join the thread, which means they
 * wait for the session to end: call them once the client is done, not in the middle of a
 * conversation.
 */
#include "fake_smtp_relay.h"

#include <arpa/inet.h>
#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace veldorn::server::testing {
namespace {

// The connection as the relay sees it: plain until startTls() succeeds.
class Connection {
public:
    // Takes over the descriptor and closes it in the destructor.
    explicit Connection(int fd) : m_fd(fd) {}
    ~Connection() {
        if (m_ssl)
            SSL_free(m_ssl);
        if (m_context)
            SSL_CTX_free(m_context);
        ::close(m_fd);
    }

    bool startTls(const TestCertificate& certificate) {
        // Drops plain text that arrived before the handshake, so it can't be taken for a command
        // sent under TLS.
        m_buffer.clear();
        m_context = SSL_CTX_new(TLS_server_method());
        // A memory BIO reads straight from the PEM string without copying it, so the certificate
        // must outlive the parsing below.
        std::unique_ptr<BIO, decltype(&BIO_free)> certBio(
            BIO_new_mem_buf(certificate.certificatePem.data(),
                            static_cast<int>(certificate.certificatePem.size())),
            BIO_free);
        std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(
            BIO_new_mem_buf(certificate.privateKeyPem.data(),
                            static_cast<int>(certificate.privateKeyPem.size())),
            BIO_free);
        std::unique_ptr<X509, decltype(&X509_free)> cert(
            PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr), X509_free);
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
            PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
        // The context takes its own references to the certificate and key, so the local owners may
        // free theirs on return.
        if (!m_context || !cert || !key || SSL_CTX_use_certificate(m_context, cert.get()) != 1 ||
            SSL_CTX_use_PrivateKey(m_context, key.get()) != 1)
            throw std::runtime_error("fake relay: TLS set-up failed");
        m_ssl = SSL_new(m_context);
        SSL_set_fd(m_ssl, m_fd);
        if (SSL_accept(m_ssl) != 1) {
            // A failed handshake, as when the client rejects the certificate, leaves the pointer
            // null: encrypted() stays false and the destructor doesn't free the object again. The
            // context is left to the destructor.
            SSL_free(m_ssl);
            m_ssl = nullptr;
            return false;
        }
        return true;
    }

    [[nodiscard]] bool encrypted() const { return m_ssl != nullptr; }

    void write(const std::string& text) {
        if (m_ssl)
            SSL_write(m_ssl, text.data(), static_cast<int>(text.size()));
        else
            (void)::send(m_fd, text.data(), text.size(), MSG_NOSIGNAL);
    }

    // False at the end of the connection.
    bool readLine(std::string& line) {
        for (;;) {
            // One read may bring several lines or part of one. Whatever follows the first CR LF
            // stays in the buffer for the next call.
            if (const auto newline = m_buffer.find("\r\n"); newline != std::string::npos) {
                line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 2);
                return true;
            }
            char chunk[4096];
            const long n =
                m_ssl ? SSL_read(m_ssl, chunk, sizeof chunk) : ::recv(m_fd, chunk, sizeof chunk, 0);
            // Covers a closed connection, an error and the receive timeout alike; an unfinished
            // line is discarded.
            if (n <= 0)
                return false;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int m_fd;
    SSL_CTX* m_context = nullptr;
    SSL* m_ssl = nullptr;
    std::string m_buffer;
};

} // namespace

FakeSmtpRelay::FakeSmtpRelay(Options options, TestCertificate certificate)
    : m_options(std::move(options)), m_certificate(std::move(certificate)) {
    // The relay's TLS writes go through OpenSSL's socket BIO, which may raise SIGPIPE when the client
    // hangs up mid-handshake.
    std::signal(SIGPIPE, SIG_IGN);
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so the port is 0 and the system picks a free one, which getsockname reads back
    // below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, m_options.bindAddress.c_str(), &address.sin_addr) != 1 ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 1) != 0)
        throw std::runtime_error("fake relay: cannot listen on " + m_options.bindAddress);
    socklen_t length = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started last, when the socket is already listening: a client may connect as soon as the
    // constructor returns, even before the thread reaches accept.
    m_thread = std::thread([this] { run(); });
}

FakeSmtpRelay::~FakeSmtpRelay() {
    // The thread uses the listener, so it has to finish before the descriptor is closed. Without a
    // client this takes up to the ten seconds of the poll in run().
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listener);
}

std::vector<FakeSmtpRelay::Command> FakeSmtpRelay::commands() {
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::string FakeSmtpRelay::message() {
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    return m_message;
}

void FakeSmtpRelay::run() {
    // A test whose client never connects must not hang here.
    pollfd waiting{m_listener, POLLIN, 0};
    if (::poll(&waiting, 1, 10'000) != 1)
        return;
    const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // Ten seconds without data end the session, during the TLS handshake as well.
    const timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    Connection connection(fd);
    if (m_options.implicitTls && !connection.startTls(m_certificate))
        return;
    connection.write("220 relay.test ESMTP\r\n");
    std::string line;
    while (connection.readLine(line)) {
        {
            // Held only for the append, not while waiting on the network. STARTTLS itself is
            // recorded as unencrypted, since the switch comes later.
            std::lock_guard lock(m_mutex);
            m_commands.push_back({line, connection.encrypted()});
        }
        // Without a space, find gives npos and substr returns the whole line, as for "QUIT".
        std::string verb = line.substr(0, line.find(' '));
        for (char& c : verb)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (verb == "EHLO") {
            // A hyphen after the code announces more lines, a space marks the last one. AUTH is
            // offered even without TLS, so a client that sends its password in the clear shows up
            // in the record.
            std::string reply = "250-relay.test\r\n";
            if (m_options.offerStartTls && !connection.encrypted())
                reply += "250-STARTTLS\r\n";
            connection.write(reply + "250-AUTH PLAIN\r\n250 8BITMIME\r\n");
        } else if (verb == "STARTTLS" && m_options.offerStartTls && !connection.encrypted()) {
            // The forged reply leaves in the same write as the real one, before the handshake. A
            // client that keeps its read buffer across the switch would take it for the answer to
            // its first encrypted command.
            connection.write(m_options.injectAfterStartTls ? "220 go ahead\r\n250 forged\r\n"
                                                           : "220 go ahead\r\n");
            if (!connection.startTls(m_certificate))
                return;
        } else if (verb == "AUTH") {
            connection.write("235 accepted\r\n");
        } else if (verb == "MAIL" || verb == "RCPT") {
            connection.write("250 ok\r\n");
        } else if (verb == "DATA") {
            connection.write("354 go on\r\n");
            std::string message;
            // Undoes dot-stuffing: a line sent as "..x" is stored as ".x", and a lone dot ends the
            // message. These lines don't enter the command list.
            while (connection.readLine(line) && line != ".")
                message += (line.starts_with('.') ? line.substr(1) : line) + "\r\n";
            {
                std::lock_guard lock(m_mutex);
                // A second DATA in the same session replaces the first message.
                m_message = message;
            }
            connection.write("250 queued\r\n");
        } else if (verb == "QUIT") {
            connection.write("221 bye\r\n");
            return;
        } else {
            connection.write("502 not here\r\n");
        }
    }
}

} // namespace veldorn::server::testing
