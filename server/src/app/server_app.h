#pragma once

#include "app/services.h"
#include "http/gated_server.h"

#include <httplib.h>
#include <memory>

namespace veldorn::server {

// The HTTP server with every route, its request log and its error answers.
class ServerApp {
public:
    explicit ServerApp(std::shared_ptr<Services> services);
    ~ServerApp();
    ServerApp(const ServerApp&) = delete;
    ServerApp& operator=(const ServerApp&) = delete;

    // Binds the configured address (port 0 picks a free one) and gives the port, or -1.
    [[nodiscard]] int bind();
    // Serves until stop(); returns false if serving could not start.
    bool run();
    void stop();
    [[nodiscard]] Services& services() { return *m_services; }
    [[nodiscard]] httplib::Server& http() { return m_http; }
    [[nodiscard]] const http::GatedServer& gate() const { return m_http; }

private:
    void installHandlers();

    std::shared_ptr<Services> m_services;
    http::GatedServer m_http;
    int m_listenSocket = -1;
};

} // namespace veldorn::server
