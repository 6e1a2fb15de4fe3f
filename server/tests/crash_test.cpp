#include "core/secrets.h"
#include "storage/postgres_connection.h"
#include "storage/sqlite_connection.h"
#include "test_support.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace veldorn::server::testing {
namespace {

// The real executable in a child process, so that it can be killed with SIGKILL mid-write.
class ChildServer {
public:
    ChildServer(const std::string& dataDir, const std::string& databaseUrl, int round) {
        m_log = dataDir + "/server-" + std::to_string(round) + ".log";
        std::vector<std::string> args = {VELDORN_SERVER_BINARY, "serve",     "--data-dir", dataDir,
                                         "--database",          databaseUrl, "--listen",   "127.0.0.1:0",
                                         "--history-keep",      "1000000",   "--threads",  "8"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start the server binary");
        posix_spawn_file_actions_destroy(&actions);
        const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
        for (int i = 0; i < 3000 && m_port <= 0; ++i) {
            std::ifstream in(m_log);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            std::smatch m;
            if (std::regex_search(text, m, listening))
                m_port = std::stoi(m[1]);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (m_port <= 0)
            throw std::runtime_error("the server did not start; see " + m_log);
    }
    ~ChildServer() { kill(); }
    void kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }
    [[nodiscard]] int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = -1;
    std::string m_log;
};

class CrashTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override { VELDORN_REQUIRE_BACKEND(GetParam()); }
};

// Savers write while the server is killed at random moments. After each restart every save that was
// acknowledged must be there, under its version, and the database must be sound.
TEST_P(CrashTest, AcknowledgedSavesSurviveKillNine) {
    constexpr int kRounds = 30;
    constexpr int kSavers = 4;
    TestDatabase database(GetParam());
    std::mt19937 random(std::random_device{}());
    struct Ack {
        std::int64_t version;
        std::string marker;
    };
    std::vector<Ack> acks;
    std::optional<std::string> cookie;
    json::object base;

    for (int round = 0; round < kRounds; ++round) {
        ChildServer child(database.folder(), database.url(), round);
        ApiClient owner(child.port());
        if (round == 0) {
            owner.signUp("Эльвира", "elvira@example.com");
            cookie = owner.cookie();
            base = owner.workspace().at("snapshot").as_object();
        }
        owner.setCookie(cookie);
        // Whatever was acknowledged before the last kill is still there after the restart.
        const std::int64_t current = owner.workspace().at("version").as_int64();
        if (!acks.empty()) {
            ASSERT_GE(current, acks.back().version) << "round " << round;
        }

        std::mutex mutex;
        std::atomic<bool> stop{false};
        std::vector<std::thread> savers;
        for (int s = 0; s < kSavers; ++s) {
            savers.emplace_back([&, s] {
                httplib::Client http("127.0.0.1", child.port());
                http.set_read_timeout(5);
                const httplib::Headers headers{{"Cookie", *cookie}};
                for (int i = 0; !stop; ++i) {
                    const auto loaded = http.Get("/api/v1/workspace", headers);
                    if (!loaded || loaded->status != 200)
                        return;
                    const std::int64_t version = parseJson(loaded->body).at("version").as_int64();
                    json::object snapshot = base;
                    const std::string marker =
                        "r" + std::to_string(round) + "-w" + std::to_string(s) + "-" + std::to_string(i);
                    snapshot["probe"] = marker;
                    const auto saved =
                        http.Put("/api/v1/workspace", headers,
                                 serializeJson(json::object{{"snapshot", snapshot}, {"version", version}}),
                                 "application/json");
                    if (!saved)
                        return; // killed mid-request: unknown outcome, not acknowledged
                    if (saved->status == 200) {
                        std::lock_guard lock(mutex);
                        acks.push_back({parseJson(saved->body).at("version").as_int64(), marker});
                    }
                }
            });
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 250)(random)));
        child.kill();
        stop = true;
        for (auto& t : savers)
            t.join();
        std::sort(acks.begin(), acks.end(), [](const Ack& a, const Ack& b) { return a.version < b.version; });
    }
    ASSERT_GT(acks.size(), static_cast<std::size_t>(kRounds));

    auto store = Store::open(database.url(), 1);
    const std::string orgId = store->findOrganization("elvira@example.com")->id;
    for (const Ack& ack : acks) {
        const auto stored = store->loadVersion(orgId, ack.version);
        ASSERT_TRUE(stored) << "acknowledged version " << ack.version << " is lost";
        EXPECT_EQ(parseJson(*stored).at("probe").as_string(), ack.marker) << ack.version;
    }
    // The current version is the newest in the history, and the history has no holes.
    const auto versions = store->listVersions(orgId);
    const auto workspace = store->loadWorkspace(orgId);
    ASSERT_TRUE(workspace);
    EXPECT_EQ(workspace->version, versions.front().version);
    EXPECT_EQ(static_cast<std::int64_t>(versions.size()), versions.front().version);
    if (GetParam() == Backend::Sqlite) {
        db::SqliteConnection connection(database.url().substr(7), std::make_shared<std::mutex>());
        EXPECT_EQ(connection.query("PRAGMA integrity_check").rows.at(0).text(0), "ok");
        EXPECT_EQ(connection.query("PRAGMA foreign_key_check").rows.size(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, CrashTest, kBackends, backendName);

} // namespace
} // namespace veldorn::server::testing
