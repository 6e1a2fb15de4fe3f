#include "app/server_app.h"

#include "api/routes.h"
#include "http/body_reader.h"
#include "http/client_address.h"
#include "http/http_error.h"
#include "http/json_io.h"
#include "http/request_guard.h"
#include "http/session.h"
#include "pages/html.h"
#include "pages/pages.h"
#include "storage/database.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/socket.h>

// The update feed lives in its own folder and plugs in here when it is present.
#ifdef VELDORN_SERVER_HAS_UPDATES
#include "updates/updates_command.h"
#endif

namespace veldorn::server {
namespace {

using Steady = std::chrono::steady_clock;
thread_local Steady::time_point t_requestStart{};

bool isApiPath(const std::string& path) {
    return path.starts_with("/api/") || path == "/healthz" || path == "/readyz";
}

// The text for a refusal that the HTTP layer produced before any route ran.
const char* statusMessage(int status) {
    switch (status) {
    case 400:
        return "Некорректный запрос.";
    case 404:
        return "Адрес не найден.";
    case 405:
        return "Этот метод здесь не поддерживается.";
    case 413:
        return "Слишком большой запрос: данные не помещаются в допустимый размер.";
    case 414:
        return "Слишком длинный адрес запроса.";
    case 429:
        return "Слишком много запросов. Подождите и попробуйте снова.";
    case 503:
        return "Сервер временно недоступен. Попробуйте позже.";
    default:
        return status >= 500 ? "Внутренняя ошибка сервера. Попробуйте позже." : "Запрос отклонён.";
    }
}

void answerError(const httplib::Request& req, httplib::Response& res, int status,
                 const std::string& message) {
    res.status = status;
    res.headers.erase("Set-Cookie");
    if (isApiPath(req.path)) {
        // A missing or dead session is the one refusal that carries "error" rather than "message".
        http::sendJson(res, status,
                       status == 401 ? json::object{{"error", message}} : json::object{{"message", message}});
    } else {
        html::sendNotice(res, status, status >= 500 ? "Ошибка сервера" : "Не получилось", message);
    }
}

std::string timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return buffer;
}

// Paths are logged without their query: tokens in links travel there. Control characters are shown
// escaped, so nobody can forge log lines through a path.
std::string printablePath(const std::string& path) {
    std::string out;
    for (const char c : path.substr(0, 200)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "%%%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// How much of a body each route takes, and what it reserves from the save memory budget.
// Reserved for a save beyond the current document before its body is read.
constexpr std::size_t kSaveGrowthRoom = 1024u * 1024u;

bool isSave(std::string_view method, std::string_view path) {
    return method == "PUT" && path == "/api/v1/workspace";
}

// A record operation: usually a few kilobytes, a CSV import up to the document's limit.
bool isOperation(std::string_view method, std::string_view path) {
    return method == "POST" && path == "/api/v1/workspace/operations";
}

std::size_t bodyLimitFor(const Config& config, std::string_view method, std::string_view path) {
    return isSave(method, path) || isOperation(method, path) ? config.bodyLimit : http::kSmallBodyLimit;
}

http::BodyRoute bodyRouteFor(Services& services, const http::RequestHead& head) {
    const bool operation = isOperation(head.method, head.path);
    if (!isSave(head.method, head.path) && !operation)
        return {http::kSmallBodyLimit, 0, 0, {}, std::nullopt};
    http::BodyRoute route{services.config.bodyLimit, api::kSaveMemoryFactor, 0, {}, std::nullopt};
    // The save memory budget is only for members who may save: a stranger's or a read-only member's
    // large body would otherwise hold part of it for as long as it trickles in. The handler checks
    // the session again; this only keeps the reservation from anyone it would refuse.
    try {
        const SessionRecord session =
            http::requireSession(http::cookieValue(head.cookies, http::kSessionCookie), services);
        http::requireWritable(session);
        // Each organisation's saves count against its own share of the budget. A save is about the
        // size of the document it replaces, so that much (and some room to grow) is reserved before
        // the body is read, as it is for every save; a larger one reserves the rest as it arrives.
        route.owner = session.orgId;
        route.expected = kSaveGrowthRoom;
        if (session.workspaceVersion && !operation)
            if (const auto current = services.snapshots.find(session.orgId, *session.workspaceVersion))
                route.expected += current->plain().size() + current->plain().size() / 4;
    } catch (const HttpError& e) {
        route.refusal.emplace(e.status(), e.what());
    }
    return route;
}

// Open connections served at once per request thread: idle keep-alive connections and heads still
// arriving each hold a connection thread, which costs little more than its stack.
constexpr std::size_t kConnectionsPerRequestThread = 8;

http::GateSettings gateSettings(const Config& config) {
    http::GateSettings gate;
    gate.requestSlots = config.threads;
    gate.headTimeout = std::chrono::seconds(5);
    gate.connectionsPerAddress = config.connectionsPerAddress;
    // At least four addresses at their cap fit, so that the cap per address is what stops one.
    gate.connectionThreads =
        std::max(config.threads * kConnectionsPerRequestThread, 4 * config.connectionsPerAddress);
    gate.uncappedAddresses = config.trustedProxies;
    gate.bodyTimeBase = std::chrono::milliseconds(config.bodyTimeBaseMillis);
    gate.bodyFloorRate = config.bodyFloorRate;
    gate.bodyIdle = std::chrono::milliseconds(config.bodyIdleMillis);
    gate.memoryBudget = config.saveMemoryBytes;
    // One organisation holds a quarter of the budget, or what its largest save needs if more: it can
    // always save, and never crowd out everyone else's saves.
    gate.memorySharePerOwner =
        std::max(config.saveMemoryBytes / 4,
                 static_cast<std::size_t>(static_cast<double>(config.bodyLimit) * api::kSaveMemoryFactor));
    return gate;
}

} // namespace

ServerApp::ServerApp(std::shared_ptr<Services> services)
    : m_services(std::move(services)),
      m_http(
          gateSettings(m_services->config),
          [this](const http::RequestHead& head) { return bodyRouteFor(*m_services, head); },
          [this](const http::RequestHead& head, int status) {
              m_services->log(timestamp() + " " + printablePath(head.method.empty() ? "-" : head.method) +
                              " " + printablePath(head.path.empty() ? "-" : head.path) + " " +
                              std::to_string(status) + " -");
          }) {
    const Config& config = m_services->config;
    m_services->hasher.setMaxRunning(config.hashConcurrency);
    m_http.set_payload_max_length(config.bodyLimit);
    m_http.set_keep_alive_max_count(100);
    m_http.set_keep_alive_timeout(5);
    // An answer leaves in several writes (headers, then the body's parts); without this the last
    // small segment waits for the peer's delayed acknowledgement.
    m_http.set_tcp_nodelay(true);
    m_http.set_socket_options([this](socket_t socket) {
        httplib::default_socket_options(socket);
        // Accepted connections inherit this. A workspace answer then usually fits in the kernel's
        // buffer at once, so the request thread hands it over and moves on instead of sleeping
        // until the client has read each part.
        const int sendBuffer = 1 << 20;
        setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        m_listenSocket = socket;
    });
    m_http.set_read_timeout(30);
    m_http.set_write_timeout(30);
    installHandlers();
}

ServerApp::~ServerApp() {
    stop();
}

void ServerApp::installHandlers() {
    Services& s = *m_services;
    // Runs before a body is read, so a refused request costs no more than its headers.
    m_http.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
        t_requestStart = Steady::now();
        // A declared length past the route's limit is refused unread; the library itself would read
        // the whole body through just to discard it.
        if (req.get_header_value<std::uint64_t>("Content-Length") >
            bodyLimitFor(s.config, req.method, req.path)) {
            answerError(req, res, 413, statusMessage(413));
            http::GatedServer::closeAfterAnswer(res);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (const auto refusal = http::refuseForeignRequest(req, s.config)) {
            answerError(req, res, refusal->status, refusal->message);
            // The unread body must not be taken for the next request on this connection.
            http::GatedServer::closeAfterAnswer(res);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (pages::isPublicPage(req.path) &&
            !s.pageRequests.admit(http::clientLimitKey(req, s.config), s.now())) {
            answerError(req, res, 429,
                        "Слишком много запросов с вашего адреса. Подождите минуту и обновите страницу.");
            res.set_header("Retry-After", std::to_string(s.pageRequests.windowSeconds()));
            http::GatedServer::closeAfterAnswer(res);
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_http.set_logger([&s](const httplib::Request& req, const httplib::Response& res) {
        double millis = 0;
        if (t_requestStart != Steady::time_point{})
            millis = std::chrono::duration<double, std::milli>(Steady::now() - t_requestStart).count();
        t_requestStart = {};
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.1fms", millis);
        s.log(timestamp() + " " + printablePath(req.method) + " " + printablePath(req.path) + " " +
              std::to_string(res.status) + " " + duration);
    });
    m_http.set_exception_handler([&s](const httplib::Request& req, httplib::Response& res,
                                      std::exception_ptr ep) {
        try {
            std::rethrow_exception(ep);
        } catch (const HttpError& e) {
            answerError(req, res, e.status(), e.what());
        } catch (const HashingBusy&) {
            // Hashes take a fraction of a second each: a retry a moment later usually gets through.
            answerError(req, res, 503,
                        "Сервер сейчас занят проверкой паролей. Повторите попытку через несколько секунд.");
            res.set_header("Retry-After", "2");
        } catch (const db::Unavailable& e) {
            s.log(timestamp() + " error: database unavailable: " + e.what());
            answerError(req, res, 503, "База данных временно недоступна. Попробуйте позже.");
        } catch (const std::exception& e) {
            s.log(timestamp() + " error: " + printablePath(req.method) + " " + printablePath(req.path) +
                  ": " + e.what());
            answerError(req, res, 500, statusMessage(500));
        } catch (...) {
            answerError(req, res, 500, statusMessage(500));
        }
    });
    m_http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            answerError(req, res, res.status, statusMessage(res.status));
            return httplib::Server::HandlerResponse::Handled;
        }));

    m_http.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
        http::sendJson(res, 200, json::object{{"status", "ok"}});
    });
    m_http.Get("/readyz", [&s](const httplib::Request&, httplib::Response& res) {
        if (s.store->ping())
            http::sendJson(res, 200, json::object{{"status", "ok"}});
        else
            http::sendJson(res, 503, json::object{{"message", "База данных недоступна."}});
    });

    api::registerAuthRoutes(m_http, s);
    api::registerWorkspaceRoutes(m_http, s);
    api::registerOperationRoutes(m_http, s);
    api::registerTeamRoutes(m_http, s);
    api::registerAppointmentRoutes(m_http, s);
    pages::registerResetPasswordPage(m_http, s);
    pages::registerInvitationPage(m_http, s);
    pages::registerConfirmEmailPage(m_http, s);
    pages::registerBookingPage(m_http, s);
#ifdef VELDORN_SERVER_HAS_UPDATES
    updates::registerUpdateRoutes(m_http, s.config);
#endif
}

int ServerApp::bind() {
    const Config& config = m_services->config;
    const int port = config.listenPort == 0 ? m_http.bind_to_any_port(config.listenHost)
                     : m_http.bind_to_port(config.listenHost, config.listenPort) ? config.listenPort
                                                                                 : -1;
    // The HTTP library listens with a backlog of 5; a burst of clients connecting at once would overflow
    // it and see dropped or reset connections. Listening again only enlarges the queue.
    if (port > 0 && m_listenSocket >= 0)
        ::listen(m_listenSocket, 1024);
    // With a port picked by the system, links must carry the port actually bound.
    Config& live = m_services->config;
    if (port > 0 && live.publicUrlDerived && live.listenPort == 0)
        live.publicUrl = live.publicUrl.substr(0, live.publicUrl.rfind(':') + 1) + std::to_string(port);
    return port;
}

bool ServerApp::run() {
    return m_http.listen_after_bind();
}

void ServerApp::stop() {
    if (m_http.is_running())
        m_http.stop();
}

} // namespace veldorn::server
