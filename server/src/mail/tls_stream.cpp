/*
 * Carries the SMTP conversation over one blocking socket, in plain text until startTls() puts an
 * OpenSSL session on the same descriptor. From then on write() and receive() choose their path by
 * whether m_ssl is set, so callers use the same methods before and after the switch. OpenSSL
 * reaches the socket through a small BIO defined here, and socket timeouts bound each wait. Once
 * an operation has failed, m_failed keeps the destructor from attempting a TLS goodbye.
 */
#include "mail/tls_stream.h"

#include "mail/mail_error.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veldorn::server {
namespace {

// Tested before each read of up to 4096 bytes, so the buffer can reach 65536 + 4096 bytes before a
// reply without a line end is refused.
constexpr std::size_t kMaxLine = 64 * 1024;

// The oldest error OpenSSL queued for this thread, for the operator's log.
std::string opensslError() {
    // Takes the entry off the queue. An empty queue means OpenSSL itself had nothing to report, as
    // when the peer just closed the socket.
    const unsigned long code = ERR_get_error();
    if (code == 0)
        return "connection closed";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// OpenSSL's own socket BIO writes with write(2), which raises SIGPIPE on a closed connection and
// would end a process that has not ignored it. This one sends with MSG_NOSIGNAL instead.
int bioWrite(BIO* bio, const char* data, int size) {
    // The BIO's data pointer holds the descriptor number itself, not an address. The BIO does not
    // own the descriptor; TlsStream closes it.
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do {
        n = ::send(fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

// The retry flags stay clear after a failure, so a receive timeout reaches OpenSSL as a final
// error instead of a request to call again. errno is left as recv() set it, which
// TlsStream::receive() needs to tell a timeout from a lost connection.
int bioRead(BIO* bio, char* data, int size) {
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do {
        n = ::recv(fd, data, static_cast<std::size_t>(size), 0);
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

// Nothing is buffered here, so a flush has succeeded at once. It must answer 1, because the
// handshake flushes its messages and takes 0 as a failure.
long bioControl(BIO*, int command, long, void*) {
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO_METHOD* socketMethod() {
    // Built once, even if several threads arrive together, and kept for the life of the process.
    // If creation fails, the null stays and startTls() reports it.
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "veldorn socket");
        if (m) {
            BIO_meth_set_write(m, bioWrite);
            BIO_meth_set_read(m, bioRead);
            BIO_meth_set_ctrl(m, bioControl);
        }
        return m;
    }();
    return method;
}

bool isIpLiteral(const std::string& host) {
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

bool isLoopback(const sockaddr_storage& peer) {
    if (peer.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
        return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

} // namespace

TlsClientContext::TlsClientContext(const std::string& caFile) {
    m_context = SSL_CTX_new(TLS_client_method());
    if (!m_context)
        throw MailError("cannot set up TLS: " + opensslError());
    SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION);
    // With no callback to overrule it, a certificate that does not verify ends the handshake in
    // SSL_connect().
    SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
    const int loaded = caFile.empty() ? SSL_CTX_set_default_verify_paths(m_context)
                                      : SSL_CTX_load_verify_locations(m_context, caFile.c_str(), nullptr);
    if (loaded != 1) {
        // Freed by hand because a constructor that throws never gets its destructor run.
        SSL_CTX_free(m_context);
        throw MailError("cannot load the trusted certificates" +
                        (caFile.empty() ? std::string() : " from " + caFile) + ": " + opensslError());
    }
}

TlsClientContext::~TlsClientContext() {
    SSL_CTX_free(m_context);
}

TlsStream::TlsStream(const std::string& host, int port, std::chrono::seconds timeout) : m_host(host) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        throw MailError("cannot resolve SMTP host " + host);
    // Set before connect(), which honours the send timeout on Linux.
    const timeval limit{static_cast<time_t>(timeout.count()), 0};
    // Tries the resolved addresses in turn until one connects. The timeout applies to each
    // attempt: at 30 seconds, three silent addresses can take about 90.
    for (addrinfo* a = found; a; a = a->ai_next) {
        m_fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (m_fd < 0)
            continue;
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        if (::connect(m_fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        ::close(m_fd);
        m_fd = -1;
    }
    freeaddrinfo(found);
    if (m_fd < 0)
        throw MailError("cannot connect to SMTP host " + host + ":" + std::to_string(port));
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // Judged from the address actually connected to, not from the host name. If getpeername()
    // fails, the peer counts as remote, which makes SmtpMailer::send() insist on TLS.
    m_loopback = getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 && isLoopback(peer);
}

TlsStream::~TlsStream() {
    if (m_ssl) {
        // A polite close_notify, only on a session that is still sound.
        if (!m_failed)
            SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

void TlsStream::startTls(const TlsClientContext& context) {
    if (m_ssl)
        throw MailError("TLS is already on");
    // Bytes that came in plain text before the handshake must not pass as part of the encrypted
    // conversation (an attacker on the path could have injected them).
    if (!m_buffer.empty())
        throw MailError("the SMTP relay " + m_host + " sent data ahead of the TLS handshake");
    // The error queue belongs to the thread, so entries left by earlier work would otherwise show
    // up in this connection's error messages.
    ERR_clear_error();
    m_ssl = SSL_new(context.native());
    BIO* bio = socketMethod() ? BIO_new(socketMethod()) : nullptr;
    if (!m_ssl || !bio) {
        BIO_free(bio);
        m_failed = true;
        throw MailError("cannot set up TLS: " + opensslError());
    }
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(m_fd)));
    // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    // One BIO serves both directions, and the session now owns it: SSL_free() releases it, while
    // the socket is closed separately afterwards.
    SSL_set_bio(m_ssl, bio, bio);
    // Server name indication takes a DNS name only; an IP literal is checked against the
    // certificate's IP addresses instead.
    const bool ip = isIpLiteral(m_host);
    if ((!ip && SSL_set_tlsext_host_name(m_ssl, m_host.c_str()) != 1) ||
        SSL_set1_host(m_ssl, m_host.c_str()) != 1) {
        m_failed = true;
        throw MailError("cannot set up TLS for " + m_host + ": " + opensslError());
    }
    if (SSL_connect(m_ssl) != 1) {
        m_failed = true;
        // Separates a rejected certificate, which the operator can fix with a CA file or the right
        // host name, from other handshake failures.
        const long verdict = SSL_get_verify_result(m_ssl);
        if (verdict != X509_V_OK)
            throw MailError("the TLS certificate of SMTP host " + m_host +
                            " was not accepted: " + X509_verify_cert_error_string(verdict));
        throw MailError("TLS handshake with SMTP host " + m_host + " failed: " + opensslError());
    }
}

void TlsStream::write(std::string_view data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // SSL_write() takes an int length, so large messages go out in pieces: 2.5 MiB needs at
        // least three calls.
        const std::size_t chunk = std::min<std::size_t>(data.size() - sent, 1 << 20);
        ssize_t n;
        if (m_ssl) {
            ERR_clear_error();
            n = SSL_write(m_ssl, data.data() + sent, static_cast<int>(chunk));
        } else {
            n = ::send(m_fd, data.data() + sent, chunk, MSG_NOSIGNAL);
        }
        if (n <= 0) {
            if (!m_ssl && n < 0 && errno == EINTR)
                continue;
            m_failed = true;
            throw MailError("SMTP connection lost");
        }
        sent += static_cast<std::size_t>(n);
    }
}

std::size_t TlsStream::receive(char* buffer, std::size_t size) {
    ssize_t n;
    // An orderly close does not set errno, so a stale EAGAIN from an earlier call would be
    // reported as a timeout.
    errno = 0;
    if (m_ssl) {
        ERR_clear_error();
        n = SSL_read(m_ssl, buffer, static_cast<int>(size));
    } else {
        do {
            n = ::recv(m_fd, buffer, size, 0);
        } while (n < 0 && errno == EINTR);
    }
    if (n <= 0) {
        m_failed = true;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            throw MailError("SMTP host " + m_host + " did not answer in time");
        throw MailError("SMTP connection lost");
    }
    return static_cast<std::size_t>(n);
}

std::string TlsStream::readLine() {
    for (;;) {
        // Bytes past the line end wait in m_buffer for the next call. "250-a\r\n250 b\r\n"
        // arriving together gives two lines from a single receive(). The same leftovers are what
        // startTls() checks for.
        if (const auto newline = m_buffer.find("\r\n"); newline != std::string::npos) {
            std::string line = m_buffer.substr(0, newline);
            m_buffer.erase(0, newline + 2);
            return line;
        }
        if (m_buffer.size() > kMaxLine)
            throw MailError("SMTP reply too long");
        char chunk[4096];
        m_buffer.append(chunk, receive(chunk, sizeof chunk));
    }
}

} // namespace veldorn::server
