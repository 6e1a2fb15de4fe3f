#pragma once

#include <chrono>
#include <string>
#include <string_view>

struct ssl_ctx_st;
struct ssl_st;

namespace veldorn::server {

// How this server checks the peer of an outgoing TLS connection: TLS 1.2 or newer, the certificate
// verified against the system's CA store (which honours SSL_CERT_FILE and SSL_CERT_DIR) or, when a
// CA file is given, against that file alone. Shared by every connection it makes; thread-safe.
class TlsClientContext {
public:
    explicit TlsClientContext(const std::string& caFile = {});
    ~TlsClientContext();
    TlsClientContext(const TlsClientContext&) = delete;
    TlsClientContext& operator=(const TlsClientContext&) = delete;

    [[nodiscard]] ssl_ctx_st* native() const { return m_context; }

private:
    ssl_ctx_st* m_context = nullptr;
};

// A blocking TCP connection with send and receive timeouts that can be switched to TLS at any point
// (from the first byte, or after a STARTTLS exchange), read line by line. Every failure is a MailError.
class TlsStream {
public:
    TlsStream(const std::string& host, int port, std::chrono::seconds timeout);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    // Client handshake; the certificate must verify and name the host this stream was opened to.
    void startTls(const TlsClientContext& context);
    [[nodiscard]] bool encrypted() const { return m_ssl != nullptr; }
    // True when the peer is this machine (127.0.0.0/8 or ::1), so plain text never leaves it.
    [[nodiscard]] bool peerIsLoopback() const { return m_loopback; }

    void write(std::string_view data);
    // One line without its CRLF.
    [[nodiscard]] std::string readLine();

private:
    [[nodiscard]] std::size_t receive(char* buffer, std::size_t size);

    std::string m_host;
    int m_fd = -1;
    bool m_loopback = false;
    ssl_st* m_ssl = nullptr;
    bool m_failed = false;
    std::string m_buffer;
};

} // namespace veldorn::server
