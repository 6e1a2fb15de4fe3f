#pragma once

#include <chrono>
#include <functional>
#include <httplib.h>
#include <string>

namespace veldorn::server::http {

// One accepted connection as the HTTP library's Stream, with a read buffer that can first be filled
// up to the end of a request head before any request thread is involved.
class SocketStream final : public httplib::Stream {
public:
    SocketStream(socket_t socket, std::chrono::milliseconds readTimeout,
                 std::chrono::milliseconds writeTimeout);

    // Reads until the buffer holds a whole request head (up to the empty line). False when the peer
    // closes, `within` passes first, the head passes 64 KiB, or `stopping` turns true (asked every
    // 100 ms).
    [[nodiscard]] bool awaitHead(std::chrono::milliseconds within, const std::function<bool()>& stopping);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return m_socket; }

private:
    [[nodiscard]] bool bufferHoldsHead() const;

    socket_t m_socket;
    std::chrono::milliseconds m_readTimeout;
    std::chrono::milliseconds m_writeTimeout;
    std::string m_buffer;
    std::size_t m_offset = 0;
};

} // namespace veldorn::server::http
