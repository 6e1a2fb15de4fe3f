#include "app/commands.h"
#include "core/secrets.h"
#include "test_support.h"
#include "veldorn/domain/workspace.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sqlite3.h>
#include <sstream>

namespace veldorn::server::testing {
namespace {

namespace fs = std::filesystem;

struct CommandResult {
    int code = 0;
    std::string text; // what it printed, both streams
};

CommandResult run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = runCommand(args, out, err);
    return {code, out.str() + err.str()};
}

// A folder of its own, removed at the end.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("veldorn-backup-" + secrets::randomHex(8));
    Folder() { fs::create_directories(path); }
    ~Folder() {
        std::error_code error;
        fs::remove_all(path, error);
    }
    [[nodiscard]] std::string file(const std::string& name) const { return (path / name).string(); }
};

void sqlite(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Writers keep saving, each on its own organisation, while the backup is taken. Everything saved before
// it started must be in the copy, each version with the document acknowledged for it, and the copy
// restored must serve documents the client loads.
TEST(SqliteBackup, CopyTakenDuringSavesHoldsEveryEarlierSaveAndRestores) {
    constexpr int kWriters = 3;
    TestServer server(Backend::Sqlite, [](Config& c) { c.historyKeep = 1'000'000; });
    struct Writer {
        std::string email;
        std::optional<std::string> cookie;
        std::mutex mutex;
        std::map<std::int64_t, std::string> acked; // version -> the marker saved in it
        std::atomic<std::int64_t> lastAcked{1};
        std::atomic<int> failures{0};
    };
    std::vector<std::unique_ptr<Writer>> writers;
    for (int w = 0; w < kWriters; ++w) {
        auto writer = std::make_unique<Writer>();
        writer->email = "writer" + std::to_string(w) + "@example.com";
        ApiClient client = server.client();
        client.signUp("Писатель", writer->email);
        writer->cookie = client.cookie();
        writers.push_back(std::move(writer));
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            Writer& writer = *writers[w];
            ApiClient client = server.client();
            client.setCookie(writer.cookie);
            const json::object base(client.workspace().at("snapshot").as_object(), json::storage_ptr());
            std::int64_t version = 1;
            for (int i = 0; !stop; ++i) {
                json::object snapshot = base;
                const std::string marker = "w" + std::to_string(w) + "-s" + std::to_string(i);
                snapshot["probe"] = marker;
                const Reply r = client.put("/api/v1/workspace",
                                           json::object{{"snapshot", snapshot}, {"version", version}});
                if (r.status != 200) {
                    ++writer.failures;
                    return;
                }
                version = r.json().at("version").as_int64();
                {
                    std::lock_guard lock(writer.mutex);
                    writer.acked[version] = marker;
                }
                writer.lastAcked = version;
            }
        });
    }
    const auto waitForSaves = [&](const std::vector<std::int64_t>& past) {
        for (int i = 0; i < 30000; ++i) {
            bool all = true;
            for (int w = 0; w < kWriters; ++w)
                all = all && (writers[w]->lastAcked >= past[w] + 5 || writers[w]->failures > 0);
            if (all)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "the writers stalled";
    };
    waitForSaves(std::vector<std::int64_t>(kWriters, 1));

    Folder folder;
    const std::string backupFile = folder.file("copy.db");
    std::vector<std::int64_t> before;
    for (const auto& writer : writers)
        before.push_back(writer->lastAcked);
    const CommandResult backup = run({"backup", backupFile, "--database", server.config().databaseUrl});
    // Saves went on after the copy was taken.
    waitForSaves(before);
    stop = true;
    for (auto& t : threads)
        t.join();
    ASSERT_EQ(backup.code, 0) << backup.text;
    EXPECT_NE(backup.text.find("written to " + backupFile), std::string::npos) << backup.text;
    for (const auto& writer : writers)
        ASSERT_EQ(writer->failures, 0);
    // One file, nothing beside it.
    EXPECT_FALSE(fs::exists(backupFile + "-wal"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);

    // Put back on a machine that lost its data: a folder with no database yet.
    const std::string restoredDb = folder.file("data/veldorn.db");
    fs::create_directories(folder.path / "data");
    const CommandResult restore = run({"restore", backupFile, "--database", "sqlite:" + restoredDb});
    ASSERT_EQ(restore.code, 0) << restore.text;

    auto restored = std::make_unique<TestServer>(Backend::Sqlite,
                                                 [&](Config& c) { c.databaseUrl = "sqlite:" + restoredDb; });
    std::vector<std::int64_t> restoredVersions;
    for (int w = 0; w < kWriters; ++w) {
        Writer& writer = *writers[w];
        ApiClient client = restored->client();
        client.signIn(writer.email);
        const Reply load = client.get("/api/v1/workspace");
        ASSERT_EQ(load.status, 200);
        EXPECT_NO_THROW((void)Workspace::fromText(load.body)) << "the client loads the restored document";
        const std::int64_t version = load.json().at("version").as_int64();
        EXPECT_GE(version, before[w]) << writer.email;
        ASSERT_TRUE(writer.acked.contains(version)) << writer.email << " version " << version;
        EXPECT_EQ(std::string(load.json().at("snapshot").at("probe").as_string()), writer.acked.at(version));
        // Every version acknowledged before the backup started, each with its own document.
        const auto org = restored->store().findOrganization(writer.email);
        ASSERT_TRUE(org);
        for (const auto& [v, marker] : writer.acked) {
            if (v > before[w])
                break;
            const auto text = restored->store().loadVersion(org->id, v);
            ASSERT_TRUE(text) << writer.email << " version " << v;
            EXPECT_NE(text->find("\"probe\":\"" + marker + "\""), std::string::npos) << v;
        }
        restoredVersions.push_back(version);
    }

    // Refusals leave the database as it was: a file that is not a database, an SQLite database of
    // something else, one from a newer release, and a good copy while the server has it open.
    const std::string junk = folder.file("junk.db");
    std::ofstream(junk) << std::string(8192, 'x');
    const std::string foreign = folder.file("foreign.db");
    sqlite(foreign,
           "CREATE TABLE schema_migrations (version INTEGER); INSERT INTO schema_migrations VALUES (1);");
    const std::string newer = folder.file("newer.db");
    fs::copy_file(backupFile, newer);
    sqlite(newer, "INSERT INTO schema_migrations (version, applied_at) VALUES (100000, 0);");
    const std::pair<std::string, const char*> refusals[] = {
        {junk, "is not an SQLite database"},
        {foreign, "is not a veldorn-server database"},
        {newer, "newer than this veldorn-server knows"},
        {backupFile, "is in use: stop veldorn-server"},
        {folder.file("missing.db"), "is not a file"},
    };
    for (const auto& [file, reason] : refusals) {
        const CommandResult refused = run({"restore", file, "--database", "sqlite:" + restoredDb});
        EXPECT_EQ(refused.code, 1) << file;
        EXPECT_NE(refused.text.find(reason), std::string::npos) << refused.text;
    }
    for (int w = 0; w < kWriters; ++w) {
        ApiClient client = restored->client();
        client.signIn(writers[w]->email);
        EXPECT_EQ(client.workspace().at("version"), restoredVersions[w]);
    }
    for (const auto& entry : fs::directory_iterator(folder.path / "data"))
        EXPECT_EQ(entry.path().filename().string().find(".restoring"), std::string::npos)
            << "scratch copy left behind: " << entry.path();

    // Stopped, the database is replaced, and the one it replaces is kept.
    restored.reset();
    const CommandResult again = run({"restore", backupFile, "--database", "sqlite:" + restoredDb});
    EXPECT_EQ(again.code, 0) << again.text;
    EXPECT_TRUE(fs::exists(restoredDb + ".before-restore"));
}

TEST(SqliteBackup, PostgresDatabasesAreLeftToPgDump) {
    for (const char* command : {"backup", "restore"}) {
        const CommandResult r = run({command, "x.dump", "--database", "postgresql://veldorn@127.0.0.1/none"});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.text.find(std::string(command) == "backup" ? "pg_dump" : "pg_restore"), std::string::npos)
            << r.text;
    }
}

} // namespace
} // namespace veldorn::server::testing
