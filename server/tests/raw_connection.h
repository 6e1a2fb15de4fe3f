#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace veldorn::server::testing {

// A plain TCP connection to the test server, for requests the HTTP client cannot be made to send.
class RawConnection {
public:
    // `sourceAddress`: the loopback address to connect from, as a second machine would.
    explicit RawConnection(int port, const char* sourceAddress = nullptr)
        : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {
        if (sourceAddress) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            inet_pton(AF_INET, sourceAddress, &source.sin_addr);
            if (::bind(m_socket, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
                throw std::runtime_error("cannot bind to the source address");
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to the test server");
        const timeval timeout{10, 0};
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    }
    ~RawConnection() { ::close(m_socket); }
    // Reads whatever has arrived without waiting; false once the server has closed the connection.
    bool drain() {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0)
                continue;
            return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // False once the server has stopped taking data (it answered and closed).
    bool send(std::string_view data) {
        while (!data.empty()) {
            const ssize_t sent = ::send(m_socket, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    // Everything the server writes until it closes the connection (or 10 s pass).
    std::string readToClose() {
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = ::recv(m_socket, buffer, sizeof buffer, 0)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

private:
    int m_socket;
};

} // namespace veldorn::server::testing
