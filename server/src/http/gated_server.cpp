#include "http/gated_server.h"

#include "http/socket_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veldorn::server::http {
namespace {

// A connection is served on one thread from its first request to its last.
thread_local bool t_closeAfterAnswer = false;

std::chrono::milliseconds millis(time_t seconds, time_t micros) {
    return std::chrono::milliseconds(seconds * 1000 + micros / 1000);
}

// One request slot, held while a request is read, handled and answered.
class SlotLease {
public:
    explicit SlotLease(std::counting_semaphore<>& slots) : m_slots(slots) { m_slots.acquire(); }
    ~SlotLease() { m_slots.release(); }
    SlotLease(const SlotLease&) = delete;
    SlotLease& operator=(const SlotLease&) = delete;

private:
    std::counting_semaphore<>& m_slots;
};

// A client still sending a refused body reads the answer only once its own write is done; closing
// with its data unread would reset the connection and lose the answer. So, as web servers do, the
// answer is followed by an end of writing and the rest is read and dropped for a short while, on the
// connection thread, holding no request slot.
void drainBeforeClose(socket_t socket) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kLinger = std::chrono::seconds(2);
    constexpr int kQuietMillis = 500;
    ::shutdown(socket, SHUT_WR);
    const auto until = Clock::now() + kLinger;
    char scratch[16 * 1024];
    while (Clock::now() < until) {
        pollfd fd{socket, POLLIN, 0};
        if (::poll(&fd, 1, kQuietMillis) <= 0)
            return;
        if (::recv(socket, scratch, sizeof scratch, 0) <= 0)
            return;
    }
}

} // namespace

GatedServer::GatedServer(std::size_t requestSlots, std::chrono::milliseconds headTimeout)
    : m_requestSlots(static_cast<std::ptrdiff_t>(requestSlots)), m_headTimeout(headTimeout) {}

void GatedServer::closeAfterAnswer(httplib::Response& res) {
    res.set_header("Connection", "close");
    t_closeAfterAnswer = true;
}

bool GatedServer::process_and_close_socket(socket_t socket) {
    SocketStream stream(socket, millis(read_timeout_sec_, read_timeout_usec_),
                        millis(write_timeout_sec_, write_timeout_usec_));
    const auto stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
    bool ok = false;
    for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
        // The first head gets the head timeout; later ones wait as long as an idle keep-alive
        // connection is kept.
        const auto within = left == keep_alive_max_count_
                                ? m_headTimeout
                                : std::chrono::milliseconds(keep_alive_timeout_sec_ * 1000);
        if (!stream.awaitHead(within, stopping))
            break;
        bool closed = false;
        {
            const SlotLease slot(m_requestSlots);
            t_closeAfterAnswer = false;
            ok = process_request(stream, left == 1, closed, nullptr);
        }
        if (t_closeAfterAnswer) {
            drainBeforeClose(socket);
            break;
        }
        if (!ok || closed)
            break;
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    return ok;
}

} // namespace veldorn::server::http
