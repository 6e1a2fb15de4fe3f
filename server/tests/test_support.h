#pragma once

#include "app/server_app.h"
#include "app/services.h"
#include "core/clock.h"
#include "mail/mailer.h"
#include "order_fixtures.h"
#include "storage/store.h"
#include "veldorn/domain/json.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veldorn::server::testing {

// Which database a parametrised test runs on.
enum class Backend { Sqlite, Postgres };
std::string backendName(const ::testing::TestParamInfo<Backend>& info);
inline const auto kBackends = ::testing::Values(Backend::Sqlite, Backend::Postgres);

// A database of its own for one test: an SQLite file in a fresh folder, or a fresh schema in the
// PostgreSQL named by VELDORN_TEST_PG_URL. Removed again at the end.
class TestDatabase {
public:
    explicit TestDatabase(Backend backend);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    [[nodiscard]] const std::string& url() const { return m_url; }
    [[nodiscard]] const std::string& folder() const { return m_folder; }
    // True when this backend cannot run here (PostgreSQL without VELDORN_TEST_PG_URL).
    [[nodiscard]] static bool unavailable(Backend backend);

private:
    Backend m_backend;
    std::string m_url;
    std::string m_folder;
    std::string m_schema;
};

#define VELDORN_REQUIRE_BACKEND(backend)                                                                     \
    if (::veldorn::server::testing::TestDatabase::unavailable(backend))                                      \
    GTEST_SKIP() << "VELDORN_TEST_PG_URL is not set (scripts/test.sh sets it)"

struct Reply {
    int status = 0;
    std::string body;
    httplib::Headers headers;
    [[nodiscard]] json::value json() const;
    // The "message" of a JSON error body (or "error" for 401).
    [[nodiscard]] std::string message() const;
    [[nodiscard]] std::string header(const std::string& name) const;
};

// A client that keeps the session cookie the way the desktop client does: the text before the first ";".
class ApiClient {
public:
    // `sourceAddress`: the loopback address to connect from (127.0.0.2 and so on), so that a test can
    // show requests from several machines; empty for the system's choice.
    explicit ApiClient(int port, const std::string& sourceAddress = {});
    Reply get(const std::string& path);
    Reply post(const std::string& path, const json::value& body);
    Reply postRaw(const std::string& path, const std::string& body, const std::string& contentType);
    Reply put(const std::string& path, const json::value& body);
    Reply putRaw(const std::string& path, const std::string& body);
    Reply patch(const std::string& path, const json::value& body);
    Reply send(const std::string& method, const std::string& path, const std::string& body,
               const std::string& contentType);
    void setCookie(std::optional<std::string> cookie) { m_cookie = std::move(cookie); }
    // Sent with every later request, as a browser adds "Origin".
    void setHeader(const std::string& name, const std::string& value) { m_extraHeaders.emplace(name, value); }
    [[nodiscard]] const std::optional<std::string>& cookie() const { return m_cookie; }

    // Convenience flows; each expects success.
    void signUp(const std::string& name, const std::string& email,
                const std::string& password = "password-1");
    void signIn(const std::string& email, const std::string& password = "password-1");
    [[nodiscard]] json::object workspace();
    [[nodiscard]] json::object team();

private:
    Reply finish(const httplib::Result& result);
    httplib::Headers headers() const;

    httplib::Client m_client;
    std::optional<std::string> m_cookie;
    httplib::Headers m_extraHeaders;
};

// A real server on a free loopback port, on its own database, with a clock the test moves and a
// mailer that keeps the messages.
class TestServer {
public:
    explicit TestServer(Backend backend, const std::function<void(Config&)>& configure = {});
    ~TestServer();

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] ApiClient client(const std::string& sourceAddress = {}) const {
        return ApiClient(m_port, sourceAddress);
    }
    [[nodiscard]] Store& store() { return *m_services->store; }
    [[nodiscard]] ManualClock& clock() { return *m_clock; }
    [[nodiscard]] std::vector<MailMessage> mails() const { return m_mailer->messages(); }
    // The log lines, once at least `atLeast` are there (a line is written just after its answer is sent).
    [[nodiscard]] std::vector<std::string> logLines(std::size_t atLeast = 0) const;
    [[nodiscard]] const Config& config() const { return m_services->config; }
    [[nodiscard]] const SnapshotCache& snapshots() const { return m_services->snapshots; }
    // What saves hold of the memory budget right now.
    [[nodiscard]] const http::MemoryBudget& saveMemory() const { return m_app->gate().memoryBudget(); }
    // A connection of its own to the server's database, for what no route can do (an older row).
    [[nodiscard]] std::unique_ptr<db::Connection> openDatabase() const;

private:
    TestDatabase m_database;
    std::shared_ptr<ManualClock> m_clock;
    std::shared_ptr<RecordingMailer> m_mailer;
    std::shared_ptr<Services> m_services;
    std::unique_ptr<ServerApp> m_app;
    std::thread m_thread;
    int m_port = -1;
    mutable std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

// The token in a link of the last mail sent to `to` ("...?token=XYZ").
std::string tokenFromMail(const std::vector<MailMessage>& mails, const std::string& to);

// application/x-www-form-urlencoded text of the pairs.
std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields);

// Order records come from the fixtures the client's tests share.
using veldorn::testing::orderJson;
using veldorn::testing::OrderSpec;

} // namespace veldorn::server::testing
