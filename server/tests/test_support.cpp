/*
 * Runs the real server inside the test process, on SQLite or PostgreSQL, and gives tests the means
 * to drive and inspect it. TestServer creates an isolated TestDatabase, opens and migrates the
 * store, binds a loopback port and serves from its own thread. ApiClient sends requests to such a
 * port and turns results into Reply values, carrying the session cookie from one call to the next.
 * The free functions at the end extract tokens from recorded mail and build form bodies.
 */
#include "test_support.h"

#include "core/secrets.h"
#include "storage/postgres_connection.h"
#include "storage/sqlite_connection.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace veldorn::server::testing {

// The result becomes part of the generated test name, where GoogleTest accepts no spaces or
// punctuation.
std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

namespace {

// An empty variable counts as unset, so both cases give nullopt.
std::optional<std::string> pgUrl() {
    const char* url = std::getenv("VELDORN_TEST_PG_URL");
    if (!url || !*url)
        return std::nullopt;
    return std::string(url);
}

std::string withSearchPath(const std::string& url, const std::string& schema) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
}

} // namespace

// Lets a test find out beforehand that PostgreSQL is not configured; constructing the database in
// that case throws.
bool TestDatabase::unavailable(Backend backend) {
    return backend == Backend::Postgres && !pgUrl();
}

// Both backends get a randomly named temporary folder. SQLite keeps its file there, while
// PostgreSQL also gets a random schema, so tests sharing one database do not meet each other's
// tables.
TestDatabase::TestDatabase(Backend backend) : m_backend(backend) {
    secrets::initialise();
    m_folder = (std::filesystem::temp_directory_path() / ("veldorn-test-" + secrets::randomHex(8))).string();
    std::filesystem::create_directories(m_folder);
    if (backend == Backend::Sqlite) {
        m_url = "sqlite:" + m_folder + "/veldorn.db";
        return;
    }
    const auto base = pgUrl();
    if (!base)
        throw std::runtime_error("VELDORN_TEST_PG_URL is not set");
    m_schema = "t_" + secrets::randomHex(8);
    // This connection uses the plain URL, since the schema that m_url will select is only being
    // created here.
    db::PostgresConnection admin(*base);
    admin.execScript("CREATE SCHEMA " + m_schema);
    m_url = withSearchPath(*base, m_schema);
}

TestDatabase::~TestDatabase() {
    // Only the PostgreSQL path sets m_schema. Exceptions are swallowed because one leaving a
    // destructor would terminate the test process.
    if (!m_schema.empty()) {
        try {
            db::PostgresConnection admin(*pgUrl());
            admin.execScript("DROP SCHEMA " + m_schema + " CASCADE");
        } catch (const std::exception&) {
        }
    }
    // The error_code overload reports a failed removal through the argument instead of throwing.
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
}

// A malformed body records a test failure and yields null instead of throwing, so callers can go
// on and must expect a non-object.
json::value Reply::json() const {
    try {
        return parseJson(body);
    } catch (const std::exception&) {
        ADD_FAILURE() << "not JSON: " << body.substr(0, 300);
        return nullptr;
    }
}

// Prefers "message" over "error" and skips either if it is not a string. The bracketed fallbacks
// make a failed comparison readable.
std::string Reply::message() const {
    const json::value v = json();
    if (!v.is_object())
        return "<not an object>";
    for (const char* key : {"message", "error"})
        if (const auto it = v.as_object().find(key); it != v.as_object().end() && it->value().is_string())
            return std::string(it->value().as_string());
    return "<no message>";
}

// A missing header and an empty one both give an empty string, which finish relies on when it
// looks for Set-Cookie.
std::string Reply::header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

ApiClient::ApiClient(int port, const std::string& sourceAddress) : m_client("127.0.0.1", port) {
    // Binding the outgoing side to a chosen address lets a test appear to the server as a
    // different peer.
    if (!sourceAddress.empty())
        m_client.set_interface(sourceAddress);
    m_client.set_read_timeout(60);
    m_client.set_write_timeout(60);
}

httplib::Headers ApiClient::headers() const {
    httplib::Headers h{{"Accept", "application/json"}};
    if (m_cookie)
        h.emplace("Cookie", *m_cookie);
    // The header container is a multimap, so an extra header with an existing name is sent
    // alongside it, not in its place.
    h.insert(m_extraHeaders.begin(), m_extraHeaders.end());
    return h;
}

// The verbs all end here. A transport error records a failure and returns a default Reply, leaving
// the stored cookie as it was.
Reply ApiClient::finish(const httplib::Result& result) {
    if (!result) {
        ADD_FAILURE() << "transport failure: " << httplib::to_string(result.error());
        return {};
    }
    Reply reply{result->status, result->body, result->headers};
    const std::string setCookie = reply.header("Set-Cookie");
    // Keeps only the name and value: "sid=abc; Path=/" is stored as "sid=abc". Without a semicolon
    // the whole text is kept, and a later Set-Cookie replaces the earlier one.
    if (!setCookie.empty())
        m_cookie = setCookie.substr(0, setCookie.find(';'));
    return reply;
}

Reply ApiClient::send(const std::string& method, const std::string& path, const std::string& body,
                      const std::string& contentType) {
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.headers = headers();
    // With an empty content type the body is not sent at all.
    if (!contentType.empty()) {
        req.body = body;
        req.headers.emplace("Content-Type", contentType);
    }
    return finish(m_client.send(req));
}

Reply ApiClient::get(const std::string& path) {
    return finish(m_client.Get(path, headers()));
}
Reply ApiClient::post(const std::string& path, const json::value& body) {
    return postRaw(path, serializeJson(body), "application/json");
}
Reply ApiClient::postRaw(const std::string& path, const std::string& body, const std::string& contentType) {
    return send("POST", path, body, contentType);
}
Reply ApiClient::put(const std::string& path, const json::value& body) {
    return putRaw(path, serializeJson(body));
}
Reply ApiClient::putRaw(const std::string& path, const std::string& body) {
    return send("PUT", path, body, "application/json");
}
Reply ApiClient::patch(const std::string& path, const json::value& body) {
    return send("PATCH", path, serializeJson(body), "application/json");
}

void ApiClient::signUp(const std::string& name, const std::string& email, const std::string& password) {
    const Reply r =
        post("/api/v1/auth/sign-up", json::object{{"name", name}, {"email", email}, {"password", password}});
    // A failed ASSERT returns from this function only, so the calling test carries on unless it
    // checks for fatal failures itself.
    ASSERT_EQ(r.status, 201) << r.body;
}

void ApiClient::signIn(const std::string& email, const std::string& password) {
    const Reply r = post("/api/v1/auth/sign-in",
                         json::object{{"email", email}, {"password", password}, {"rememberMe", true}});
    ASSERT_EQ(r.status, 200) << r.body;
}

json::object ApiClient::workspace() {
    const Reply r = get("/api/v1/workspace");
    // EXPECT is used because ASSERT needs a void function; on failure the caller still gets an
    // object, possibly empty.
    EXPECT_EQ(r.status, 200) << r.body;
    json::value v = r.json();
    return v.is_object() ? v.as_object() : json::object{};
}

json::object ApiClient::team() {
    const Reply r = get("/api/team");
    EXPECT_EQ(r.status, 200) << r.body;
    json::value v = r.json();
    return v.is_object() ? v.as_object() : json::object{};
}

TestServer::TestServer(Backend backend, const std::function<void(Config&)>& configure)
    : m_database(backend), m_clock(std::make_shared<ManualClock>(1'767'225'600)), // 2026-01-01T00:00:00Z
      m_mailer(std::make_shared<RecordingMailer>()) {
    m_services = std::make_shared<Services>();
    Config& config = m_services->config;
    config.listenHost = "127.0.0.1";
    // Port 0 lets the system pick a free port, so servers can run side by side; bind reports the
    // real one.
    config.listenPort = 0;
    config.dataDir = m_database.folder();
    config.databaseUrl = m_database.url();
    config.threads = 8;
    // Runs after the defaults, so it can override them, and before the store opens, so a changed
    // database URL or thread count takes effect.
    if (configure)
        configure(config);
    m_services->store = Store::open(config.databaseUrl, config.threads + 2);
    m_services->store->migrate();
    m_services->clock = m_clock;
    m_services->mailer = m_mailer;
    // The callback may run on server threads while a test reads the log, hence the mutex.
    m_services->log = [this](const std::string& line) {
        std::lock_guard lock(m_logMutex);
        m_log.push_back(line);
    };
    m_app = std::make_unique<ServerApp>(m_services);
    m_port = m_app->bind();
    if (m_port <= 0)
        throw std::runtime_error("test server could not bind");
    // Can only be filled in after binding, when the port is known; a URL set by configure is kept.
    if (config.publicUrl.empty())
        m_services->config.publicUrl = "http://127.0.0.1:" + std::to_string(m_port);
    m_thread = std::thread([this] { m_app->run(); });
    // Waits for the listener to start, for at most 5000 pauses of a millisecond.
    for (int i = 0; i < 5000 && !m_app->http().is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
    // The order matters: stop makes run return, join waits for that, and only then is the app
    // destroyed, so the thread never uses a dead object.
    m_app->stop();
    m_thread.join();
    m_app.reset();
}

// Opens a connection of its own, apart from the server's store, so tests can look at or alter
// stored data directly.
std::unique_ptr<db::Connection> TestServer::openDatabase() const {
    if (const auto file = sqliteFileOf(m_database.url()))
        return std::make_unique<db::SqliteConnection>(*file, std::make_shared<std::mutex>());
    return std::make_unique<db::PostgresConnection>(m_database.url());
}

// Polls because lines may arrive after the response does. It returns a copy once enough lines
// exist, or whatever is there after 2000 tries, so the result can be shorter than asked. The lock
// is released before each sleep so that writers can get in.
std::vector<std::string> TestServer::logLines(std::size_t atLeast) const {
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard lock(m_logMutex);
            if (m_log.size() >= atLeast)
                return m_log;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard lock(m_logMutex);
    return m_log;
}

std::string tokenFromMail(const std::vector<MailMessage>& mails, const std::string& to) {
    for (auto it = mails.rbegin(); it != mails.rend(); ++it) {
        if (it->to != to)
            continue;
        const auto start = it->body.find("token=");
        // Stops at the newest mail to this recipient, rather than falling back to an older one
        // whose token may be outdated.
        if (start == std::string::npos)
            break;
        const auto end = it->body.find_first_of(" \n", start);
        // The 6 skips "token=". In "x?token=abc y", start is 2 and end is 11, giving 3 characters
        // from position 8: "abc". If the token ends the body, end is npos and substr cuts the huge
        // count to what remains.
        return it->body.substr(start + 6, end - start - 6);
    }
    ADD_FAILURE() << "no mail with a token to " << to;
    return {};
}

std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    const auto encode = [&](const std::string& text) {
        for (const char c : text) {
            // Passing a negative char to isalnum is undefined, so bytes above 127 are made
            // unsigned first; this also gives them two hex digits.
            const auto u = static_cast<unsigned char>(c);
            if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
                out += c;
            } else {
                // Room for the percent sign, two digits and the terminating zero. A space becomes
                // %20, not a plus, so {"a b", "c&d"} encodes as a%20b=c%26d.
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", u);
                out += hex;
            }
        }
    };
    for (const auto& [name, value] : fields) {
        // After the first field out holds at least "=", so the separator is right even when names
        // and values are empty.
        if (!out.empty())
            out += '&';
        encode(name);
        out += '=';
        encode(value);
    }
    return out;
}

} // namespace veldorn::server::testing
