#include "http/gated_server.h"

#include "http/socket_stream.h"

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
        const auto within =
            left == keep_alive_max_count_ ? m_headTimeout : std::chrono::milliseconds(keep_alive_timeout_sec_ * 1000);
        if (!stream.awaitHead(within, stopping))
            break;
        const SlotLease slot(m_requestSlots);
        bool closed = false;
        t_closeAfterAnswer = false;
        ok = process_request(stream, left == 1, closed, nullptr);
        if (!ok || closed || t_closeAfterAnswer)
            break;
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    return ok;
}

} // namespace veldorn::server::http
