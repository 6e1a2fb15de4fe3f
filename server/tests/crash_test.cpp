/*
 * Kills a real server process again and again while several clients save, then compares what the
 * clients were told with what the database holds. Each round starts a new process on the same
 * database, lets the savers collect acknowledged versions and kills it mid-stream. The list of
 * acknowledgements lives across all rounds. After the last kill the test opens the store itself
 * and looks up each one.
 */
#include "child_server.h"
#include "core/secrets.h"
#include "storage/postgres_connection.h"
#include "storage/sqlite_connection.h"
#include "test_support.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

namespace veldorn::server::testing {
namespace {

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
    // A version the server confirmed and the text saved under it; together they expose both a lost
    // save and one overwritten by another.
    struct Ack {
        std::int64_t version;
        std::string marker;
    };
    std::vector<Ack> acks;
    std::optional<std::string> cookie;
    json::object base;

    for (int round = 0; round < kRounds; ++round) {
        // The large history limit keeps old versions from being pruned, which the final lookup of
        // every version relies on. Each round logs to its own file.
        ChildServer child(VELDORN_SERVER_BINARY,
                          {"--data-dir", database.folder(), "--database", database.url(), "--history-keep",
                           "1000000", "--threads", "8"},
                          database.folder() + "/server-" + std::to_string(round) + ".log");
        ApiClient owner(child.port());
        if (round == 0) {
            owner.signUp("Эльвира", "elvira@example.com");
            // The account is created once; later rounds reuse its cookie, so the session has to
            // survive the kills too.
            cookie = owner.cookie();
            base = owner.workspace().at("snapshot").as_object();
        }
        owner.setCookie(cookie);
        // Whatever was acknowledged before the last kill is still there after the restart.
        const std::int64_t current = owner.workspace().at("version").as_int64();
        if (!acks.empty()) {
            // Greater is allowed: a save may have been committed just before the kill without its
            // answer reaching the client. The sort at the end of each round puts the highest
            // version at the back.
            ASSERT_GE(current, acks.back().version) << "round " << round;
        }

        std::mutex mutex;
        std::atomic<bool> stop{false};
        std::vector<std::thread> savers;
        const std::size_t ackedBefore = [&] {
            std::lock_guard lock(mutex);
            return acks.size();
        }();
        for (int s = 0; s < kSavers; ++s) {
            savers.emplace_back([&, s] {
                // Each thread has its own client, so the requests really overlap.
                httplib::Client http("127.0.0.1", child.port());
                http.set_read_timeout(5);
                const httplib::Headers headers{{"Cookie", *cookie}};
                for (int i = 0; !stop; ++i) {
                    const auto loaded = http.Get("/api/v1/workspace", headers);
                    if (!loaded || loaded->status != 200)
                        return;
                    const std::int64_t version = parseJson(loaded->body).at("version").as_int64();
                    json::object snapshot = base;
                    // Unique for each attempt, such as "r3-w1-17" for round 3, saver 1, attempt
                    // 17, so a stored version can be traced to one request.
                    const std::string marker =
                        "r" + std::to_string(round) + "-w" + std::to_string(s) + "-" + std::to_string(i);
                    snapshot["probe"] = marker;
                    const auto saved =
                        http.Put("/api/v1/workspace", headers,
                                 serializeJson(json::object{{"snapshot", snapshot}, {"version", version}}),
                                 "application/json");
                    if (!saved)
                        return; // killed mid-request: unknown outcome, not acknowledged
                    // Savers compete for the same version, so some are turned down; those attempts
                    // are not recorded and the loop loads the newer version.
                    if (saved->status == 200) {
                        std::lock_guard lock(mutex);
                        acks.push_back({parseJson(saved->body).at("version").as_int64(), marker});
                    }
                }
            });
        }
        // The kill falls inside a stream of saves: after this round's first acknowledgement (a slow
        // build, such as the sanitizers', may take a while to give the first), then a random while more.
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
            std::lock_guard lock(mutex);
            if (acks.size() > ackedBefore)
                break;
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 250)(random)));
        // The kill comes before `stop`, so the savers are still sending when it falls.
        child.kill();
        stop = true;
        for (auto& t : savers)
            t.join();
        // Threads append in the order they get the lock, which need not be version order. No lock
        // is needed here because all of them have been joined.
        std::sort(acks.begin(), acks.end(), [](const Ack& a, const Ack& b) { return a.version < b.version; });
    }
    // Guards against passing with hardly any saves to verify.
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
    // With the newest first and numbering from 1, the count equals the top version only if none is
    // missing: 500 rows for version 500.
    EXPECT_EQ(static_cast<std::int64_t>(versions.size()), versions.front().version);
    if (GetParam() == Backend::Sqlite) {
        // Drops the seven characters of "sqlite:" to get the file path.
        db::SqliteConnection connection(database.url().substr(7), std::make_shared<std::mutex>());
        EXPECT_EQ(connection.query("PRAGMA integrity_check").rows.at(0).text(0), "ok");
        EXPECT_EQ(connection.query("PRAGMA foreign_key_check").rows.size(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, CrashTest, kBackends, backendName);

} // namespace
} // namespace veldorn::server::testing
