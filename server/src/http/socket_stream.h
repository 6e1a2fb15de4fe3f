#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <httplib.h>
#include <optional>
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

    // After awaitHead: the head, and the bytes buffered after it (the body so far, perhaps more).
    [[nodiscard]] std::string_view head() const;
    [[nodiscard]] std::string_view afterHead() const;
    // Removes the head's fields of these names (lower case), with any lines folded into them, before
    // the library reads the head.
    void dropFields(std::initializer_list<std::string_view> names);
    // Makes room for a body of `length` bytes at once, so that filling it never copies it.
    void reserveBody(std::size_t length);
    enum class Arrival {
        Done,
        Closed, // the peer closed, or `stopping` turned true
        Late,   // the deadline passed, or nothing arrived for the idle time
    };
    // Reads until `length` bytes follow the head, by `until` and with never more than `idle` between
    // two reads. Never reads past those bytes.
    [[nodiscard]] Arrival fillBody(std::size_t length, std::chrono::steady_clock::time_point until,
                                   std::chrono::milliseconds idle, const std::function<bool()>& stopping);
    // Reads whatever arrives next, waiting until `until` and at most `idle`.
    [[nodiscard]] Arrival readMore(std::chrono::steady_clock::time_point until, std::chrono::milliseconds idle,
                                   const std::function<bool()>& stopping);
    // True while nothing of a next request has arrived, neither buffered here nor waiting in the
    // socket: closing now loses nothing the client sent.
    [[nodiscard]] bool idle() const;
    // The `length` bytes that follow a head the library has just read, moved out without a copy; the
    // stream then goes on after them. Nothing unless they are all buffered and nothing of them is read.
    [[nodiscard]] std::optional<std::string> takeBody(std::size_t length);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return m_socket; }

private:
    [[nodiscard]] bool bufferHoldsHead();
    // Reads up to `size` more bytes into the buffer, waiting until `until`: false on close or error.
    [[nodiscard]] bool receive(std::size_t size, std::chrono::steady_clock::time_point until,
                               const std::function<bool()>& stopping);
    [[nodiscard]] Arrival receiveWithin(std::size_t size, std::chrono::steady_clock::time_point until,
                                        std::chrono::milliseconds idle, const std::function<bool()>& stopping);

    socket_t m_socket;
    std::chrono::milliseconds m_readTimeout;
    std::chrono::milliseconds m_writeTimeout;
    std::string m_buffer;
    std::size_t m_offset = 0;
    std::size_t m_headEnd = 0; // where the head awaited last ends in the buffer
};

} // namespace veldorn::server::http
