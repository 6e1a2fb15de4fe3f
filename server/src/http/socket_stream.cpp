/*
 * Feeds an HTTP connection through one buffer that is read along two marks: m_offset, where unread
 * bytes begin, and m_headEnd, just past the current head. awaitHead fills the buffer and sets
 * m_headEnd; head, afterHead, dropFields and fillBody then work from it without consuming
 * anything. The library later takes the same bytes through read, which moves m_offset, and
 * takeBody lifts out the body once the two marks meet. Both marks are indexes into m_buffer, so
 * code that removes bytes before them has to move them too.
 */
#include "http/socket_stream.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

namespace veldorn::server::http {
namespace {

// No head of a real client comes near this; one that does is not served (the library itself limits
// only the length of each line, not their number).
constexpr std::size_t kHeadBufferLimit = 64u * 1024u;
constexpr std::size_t kReadChunk = 16u * 1024u;

// A hang-up or socket error counts as ready, so that the recv or send that follows reports it
// instead of the caller waiting out the timeout. A signal restarts the wait with the full timeout.
bool waitFor(socket_t socket, short events, std::chrono::milliseconds timeout) {
    pollfd fd{socket, events, 0};
    for (;;) {
        const int ready = ::poll(&fd, 1, static_cast<int>(timeout.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && (fd.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

// The numeric flags keep getnameinfo from asking DNS, which could block the connection. On failure
// `ip` and `port` keep the caller's values.
void addressOf(const sockaddr_storage& address, socklen_t length, std::string& ip, int& port) {
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

} // namespace

SocketStream::SocketStream(socket_t socket, std::chrono::milliseconds readTimeout,
                           std::chrono::milliseconds writeTimeout)
    : m_socket(socket), m_readTimeout(readTimeout), m_writeTimeout(writeTimeout) {}

// Accepts both CRLF and bare LF line ends and takes whichever empty line comes first; npos is the
// largest value, so std::min ignores a form that was not found. In "GET / HTTP/1.1\r\nHost:
// a\r\n\r\n" the "\n\r\n" starts at 24, so the end is 27, just past the last LF.
bool SocketStream::bufferHoldsHead() {
    const std::string_view unread = std::string_view(m_buffer).substr(m_offset);
    const auto crlf = unread.find("\n\r\n");
    const auto lf = unread.find("\n\n");
    const auto end = std::min(crlf == std::string_view::npos ? crlf : crlf + 3,
                              lf == std::string_view::npos ? lf : lf + 2);
    if (end == std::string_view::npos)
        return false;
    m_headEnd = m_offset + end;
    return true;
}

bool SocketStream::receive(std::size_t size, std::chrono::steady_clock::time_point until,
                           const std::function<bool()>& stopping) {
    using Clock = std::chrono::steady_clock;
    for (;;) {
        if (stopping())
            return false;
        // Rounded up, so that a caller told of a timeout finds its deadline passed.
        const auto now = Clock::now();
        if (now >= until)
            return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        // Waits in slices of at most 100 ms, so that `stopping` is asked again even while the peer
        // stays silent.
        if (!waitFor(m_socket, POLLIN, std::min(left, std::chrono::milliseconds(100))))
            continue;
        const std::size_t used = m_buffer.size();
        // Grows the buffer for recv to write into, then trims it to what came; an error or a close
        // leaves it at its former size. Any string_view into the buffer taken before this may
        // dangle.
        m_buffer.resize(used + size);
        const ssize_t got = ::recv(m_socket, m_buffer.data() + used, size, 0);
        m_buffer.resize(used + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got > 0)
            return true;
        // Zero means the peer closed. An interrupted call or a socket with nothing to read after
        // all goes round again, still bound by `until`.
        if (got == 0 || (errno != EINTR && errno != EAGAIN))
            return false;
    }
}

bool SocketStream::awaitHead(std::chrono::milliseconds within, const std::function<bool()>& stopping) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    // Once everything is consumed the buffer starts afresh, or it would grow with each request on
    // the connection. Bytes left over belong to the next request and stay.
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    }
    while (!bufferHoldsHead()) {
        if (m_buffer.size() - m_offset >= kHeadBufferLimit)
            return false;
        if (!receive(kReadChunk, deadline, stopping))
            return false;
    }
    return true;
}

std::string_view SocketStream::head() const {
    return std::string_view(m_buffer).substr(m_offset, m_headEnd - m_offset);
}

// Edits the buffer in place and moves m_headEnd back by each removed line, so views from head() or
// afterHead() taken earlier are no longer valid. `names` must be lower case, because only the
// field's own name is lowered for the comparison.
void SocketStream::dropFields(std::initializer_list<std::string_view> names) {
    const auto named = [&](std::string_view line) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return false;
        const std::string_view name = line.substr(0, colon);
        return std::any_of(names.begin(), names.end(), [&](std::string_view wanted) {
            return std::equal(name.begin(), name.end(), wanted.begin(), wanted.end(),
                              [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
        });
    };
    // The request line is never a field; the empty line that ends the head is kept.
    std::size_t line = m_buffer.find('\n', m_offset);
    bool dropping = false;
    while (line != std::string::npos && line + 1 < m_headEnd) {
        const std::size_t start = line + 1;
        const std::size_t next = m_buffer.find('\n', start);
        const std::size_t end = next == std::string::npos ? m_headEnd : next + 1;
        const std::string_view text(m_buffer.data() + start, end - start);
        const bool folded = text.front() == ' ' || text.front() == '\t';
        // A folded line shares the fate of the field it continues. Dropping "x-a" from "X-A: 1\r\n
        // b\r\nHost: a\r\n" removes the first two lines; "Host" then decides anew.
        dropping = folded ? dropping : named(text);
        if (dropping && end < m_headEnd) {
            m_buffer.erase(start, end - start);
            m_headEnd -= end - start;
            continue; // `line` still ends the line before
        }
        line = end - 1;
    }
}

std::string_view SocketStream::afterHead() const {
    return std::string_view(m_buffer).substr(m_headEnd);
}

void SocketStream::reserveBody(std::size_t length) {
    // Counted from the start of the buffer, since the head stays in front of the body until
    // takeBody.
    m_buffer.reserve(m_headEnd + length);
}

SocketStream::Arrival SocketStream::receiveWithin(std::size_t size, std::chrono::steady_clock::time_point until,
                                                  std::chrono::milliseconds idle,
                                                  const std::function<bool()>& stopping) {
    // The nearer limit applies to this one read: with 10 s left overall and an idle limit of 2 s,
    // silence ends it after 2 s. Each new call starts the idle time again.
    const auto by = std::min(until, std::chrono::steady_clock::now() + idle);
    if (receive(size, by, stopping))
        return Arrival::Done;
    // receive() gives up only once its deadline has passed, so this tells a timeout from a close.
    return !stopping() && std::chrono::steady_clock::now() >= by ? Arrival::Late : Arrival::Closed;
}

SocketStream::Arrival SocketStream::fillBody(std::size_t length, std::chrono::steady_clock::time_point until,
                                             std::chrono::milliseconds idle,
                                             const std::function<bool()>& stopping) {
    constexpr std::size_t kLargestRead = 1024u * 1024u;
    // Asks for no more than is missing, so bytes of a following request stay in the socket. The
    // cap matters because receive enlarges the buffer by the full size asked before anything has
    // arrived.
    while (afterHead().size() < length) {
        const Arrival got =
            receiveWithin(std::min(length - afterHead().size(), kLargestRead), until, idle, stopping);
        if (got != Arrival::Done)
            return got;
    }
    return Arrival::Done;
}

SocketStream::Arrival SocketStream::readMore(std::chrono::steady_clock::time_point until,
                                             std::chrono::milliseconds idle,
                                             const std::function<bool()>& stopping) {
    return receiveWithin(kReadChunk, until, idle, stopping);
}

std::optional<std::string> SocketStream::takeBody(std::size_t length) {
    // Equal marks mean the library has read exactly the head; past that point part of the body
    // would already be gone.
    if (m_offset != m_headEnd || afterHead().size() < length)
        return std::nullopt;
    // With m_headEnd 27, 40 bytes buffered and a length of 10, the body is bytes 27 to 36 and the
    // last 3 become the new buffer. Both marks return to 0 to match it.
    std::string body = std::move(m_buffer);
    body.erase(0, m_headEnd);
    m_buffer = body.substr(length);
    body.resize(length);
    m_offset = 0;
    m_headEnd = 0;
    return body;
}

bool SocketStream::idle() const {
    // The zero timeout makes this a look, not a wait. A peer that has hung up also makes the
    // socket ready, so the stream is then not idle.
    return m_offset == m_buffer.size() && !waitFor(m_socket, POLLIN, std::chrono::milliseconds(0));
}

bool SocketStream::is_readable() const {
    return m_offset < m_buffer.size() || waitFor(m_socket, POLLIN, m_readTimeout);
}

bool SocketStream::is_writable() const {
    return waitFor(m_socket, POLLOUT, m_writeTimeout);
}

ssize_t SocketStream::read(char* ptr, size_t size) {
    // Buffered bytes go out first and may be fewer than `size`; the socket is not touched in that
    // call, so order is kept and no wait is added. They stay in the buffer, which keeps m_headEnd
    // valid for takeBody.
    if (m_offset < m_buffer.size()) {
        const std::size_t n = std::min(size, m_buffer.size() - m_offset);
        std::memcpy(ptr, m_buffer.data() + m_offset, n);
        m_offset += n;
        return static_cast<ssize_t>(n);
    }
    if (!is_readable())
        return -1;
    for (;;) {
        // Reads past the buffer straight into the caller's memory. 0 reports that the peer closed,
        // while a timeout above gives -1.
        const ssize_t got = ::recv(m_socket, ptr, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        return got;
    }
}

ssize_t SocketStream::write(const char* ptr, size_t size) {
    if (!is_writable())
        return -1;
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the whole process. Fewer bytes than `size` may be sent, and the count
        // tells the caller.
        const ssize_t sent = ::send(m_socket, ptr, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        return sent;
    }
}

void SocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        addressOf(address, length, ip, port);
}

void SocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        addressOf(address, length, ip, port);
}

} // namespace veldorn::server::http
