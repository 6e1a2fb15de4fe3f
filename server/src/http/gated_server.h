#pragma once

#include <chrono>
#include <cstddef>
#include <httplib.h>
#include <semaphore>

namespace veldorn::server::http {

// The HTTP server with connections and request threads kept apart. The library ties a thread to a
// connection from accept to close, so a client that sends half a request head and then nothing held
// one of the few request threads for the whole read timeout, and a handful of them stalled everyone.
// Here a connection waits for its whole request head on a connection thread (cheap, many, and given
// `headTimeout` for the whole head, not per read), and only then takes one of `requestSlots` request
// slots for reading the body, running the handler and writing the answer. Between keep-alive
// requests it gives the slot back.
class GatedServer : public httplib::Server {
public:
    GatedServer(std::size_t requestSlots, std::chrono::milliseconds headTimeout);

    // Ends the connection once `res`, the answer being made on this thread, is written: for refusals
    // that leave the request's body unread, which must not be taken for the next request.
    static void closeAfterAnswer(httplib::Response& res);

private:
    bool process_and_close_socket(socket_t socket) override;

    std::counting_semaphore<> m_requestSlots;
    std::chrono::milliseconds m_headTimeout;
};

} // namespace veldorn::server::http
