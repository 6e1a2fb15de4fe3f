// Serving the feed: a real HTTP server on loopback with the update routes.
#include "updates/update_feed.h"
#include "updates/update_key.h"
#include "updates/update_routes.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace veldorn::server::updates {
namespace {
namespace fs = std::filesystem;

class FeedServer : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("veldorn-routes-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "updates");
        registerUpdateRoutes(m_server, m_dir / "updates");
        m_port = m_server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(m_port, 0);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    void TearDown() override {
        m_server.stop();
        m_thread.join();
        fs::remove_all(m_dir);
    }
    httplib::Result get(const std::string& path) {
        httplib::Client client("127.0.0.1", m_port);
        client.set_url_encode(false); // the paths below are sent exactly as written
        return client.Get(path);
    }
    PublishedRelease publish(const std::string& name, const std::string& bytes) {
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
        return publishRelease(m_dir / "updates", m_key, {m_dir / name, "macos", "x64", "1.1", 7, false, ""});
    }

    fs::path m_dir;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    UpdateKeyPair m_key = generateKeyPair();
};

TEST_F(FeedServer, ManifestIsNotFoundUntilPublishedThenServedAsWritten) {
    auto before = get("/api/v1/updates/manifest.json");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->status, 404);

    publish("crm.dmg", "installer");
    auto after = get("/api/v1/updates/manifest.json");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
    EXPECT_EQ(after->get_header_value("Content-Type"), "application/json");
    std::ifstream in(m_dir / "updates/manifest.json", std::ios::binary);
    EXPECT_EQ(after->body, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

TEST_F(FeedServer, StreamsInstallersWithTheirLength) {
    std::string bytes;
    for (int i = 0; bytes.size() < 3'000'000; ++i)
        bytes += std::to_string(i * 31) + ";";
    const PublishedRelease release = publish("CRM Veldorn.dmg", bytes);
    EXPECT_EQ(release.url, "files/CRM%20Veldorn.dmg");

    auto reply = get("/api/v1/updates/" + release.url);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->get_header_value("Content-Length"), std::to_string(bytes.size()));
    EXPECT_EQ(reply->body, bytes);
}

TEST_F(FeedServer, OnlyListedFilesInTheFilesFolderAreServed) {
    publish("crm.dmg", "installer");
    std::ofstream(m_dir / "secret.txt") << "secret";
    std::ofstream(m_dir / "updates/files/.partial.dmg.tmp-1") << "partial";
    fs::create_symlink(m_dir / "secret.txt", m_dir / "updates/files/link.dmg");
    fs::create_directories(m_dir / "updates/files/folder.dmg");
    std::ofstream(m_dir / "updates/files/unlisted.dmg") << "secret build";

    for (const char* path :
         {"/api/v1/updates/files/missing.dmg", "/api/v1/updates/files/../manifest.json",
          "/api/v1/updates/files/..%2Fmanifest.json", "/api/v1/updates/files/%2e%2e%2f%2e%2e%2fsecret.txt",
          "/api/v1/updates/files/%2E%2E", "/api/v1/updates/files/..",
          "/api/v1/updates/files/crm.dmg%2F..%2F..%2Fmanifest.json", "/api/v1/updates/files/..%5Csecret.txt",
          "/api/v1/updates/files/.partial.dmg.tmp-1", "/api/v1/updates/files/link.dmg",
          "/api/v1/updates/files/folder.dmg", "/api/v1/updates/files/unlisted.dmg"}) {
        auto reply = get(path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 404) << path;
        EXPECT_EQ(reply->body.find("secret"), std::string::npos) << path;
        EXPECT_EQ(reply->body.find("partial"), std::string::npos) << path;
    }
    auto good = get("/api/v1/updates/files/crm.dmg");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->body, "installer");
}

} // namespace
} // namespace veldorn::server::updates
