// The connection level: bodies past the limit in every framing, and clients that send slowly.
#include "raw_connection.h"
#include "test_support.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace veldorn::server::testing {
namespace {

constexpr std::size_t kLimit = 1024 * 1024;

std::string chunked(const std::string& body) {
    std::string out;
    constexpr std::size_t kChunk = 16 * 1024;
    for (std::size_t at = 0; at < body.size(); at += kChunk) {
        const std::string part = body.substr(at, kChunk);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

std::string gzipped(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A valid save of the owner's workspace, made about `bytes` long by a key of its own.
std::string saveBody(ApiClient& owner, std::size_t bytes) {
    const json::object workspace = owner.workspace();
    json::object snapshot = workspace.at("snapshot").as_object();
    snapshot["padding"] = std::string(bytes, 'x');
    return json::serialize(json::object{{"snapshot", snapshot}, {"version", workspace.at("version")}});
}

int statusOf(const std::string& answer) {
    return answer.starts_with("HTTP/1.1 ") ? std::atoi(answer.c_str() + 9) : 0;
}

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<TestServer>(Backend::Sqlite, [](Config& c) { c.bodyLimit = kLimit; });
    }
    std::unique_ptr<TestServer> server;
};

// Chunked or compressed, a body is counted as it arrives and refused at the limit; the rest is never
// read, so nothing larger than the limit is held.
TEST_F(TransportTest, BodiesPastTheLimitAreRefusedInEveryFraming) {
    ApiClient owner = server->client();
    owner.signUp("Олег", "oleg@example.com");
    const std::string cookie = *owner.cookie();
    struct Case {
        const char* name;
        std::string head;
        std::string body;
    };
    const std::string bigSave = saveBody(owner, kLimit + kLimit / 10);
    const std::string hugeSignIn =
        "{\"email\":\"oleg@example.com\",\"password\":\"" + std::string(8 * 1024 * 1024, 'p') + "\"}";
    const std::string bomb = gzipped(saveBody(owner, 64 * kLimit));
    const Case cases[] = {
        {"chunked save of 1.1 MB",
         "PUT /api/v1/workspace HTTP/1.1\r\nHost: x\r\nCookie: " + cookie +
             "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
         chunked(bigSave)},
        {"chunked sign-in of 8 MB",
         "POST /api/v1/auth/sign-in HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
         "Transfer-Encoding: chunked\r\n\r\n",
         chunked(hugeSignIn)},
        {"gzip save that unpacks to 64 MB",
         "PUT /api/v1/workspace HTTP/1.1\r\nHost: x\r\nCookie: " + cookie +
             "\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: " +
             std::to_string(bomb.size()) + "\r\n\r\n",
         bomb},
        {"declared 8 MB",
         "POST /api/v1/auth/sign-in HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
         "Content-Length: 8388608\r\n\r\n",
         hugeSignIn.substr(0, 1000)},
    };
    for (const auto& c : cases) {
        RawConnection connection(server->port());
        ASSERT_TRUE(connection.send(c.head)) << c.name;
        std::thread sender([&] { (void)connection.send(c.body); });
        const std::string answer = connection.readToClose();
        sender.join();
        EXPECT_EQ(statusOf(answer), 413) << c.name << "\n" << answer.substr(0, 300);
        EXPECT_NE(answer.find("Слишком большой запрос"), std::string::npos) << c.name;
        // One answer, then the connection ends: the unread rest is never taken for a request.
        EXPECT_EQ(answer.find("HTTP/1.1 ", 1), std::string::npos) << c.name << "\n" << answer;
    }
    // Nothing was stored, and the refused sign-in was not even counted as a failure.
    EXPECT_EQ(owner.workspace().at("version"), 1);
    for (const auto& line : server->logLines())
        EXPECT_EQ(line.find(" 401 "), std::string::npos) << line;
}

TEST_F(TransportTest, ChunkedBodiesWithinTheLimitAreTakenAsAnyOther) {
    ApiClient owner = server->client();
    owner.signUp("Пётр", "petr@example.com");
    const std::string body = saveBody(owner, kLimit / 2);
    RawConnection connection(server->port());
    ASSERT_TRUE(connection.send("PUT /api/v1/workspace HTTP/1.1\r\nHost: x\r\nCookie: " + *owner.cookie() +
                                "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                                "Connection: close\r\n\r\n" +
                                chunked(body)));
    const std::string answer = connection.readToClose();
    EXPECT_EQ(statusOf(answer), 200) << answer.substr(0, 300);
    EXPECT_EQ(owner.workspace().at("version"), 2);
}

// Each slow client sent a request line and one header, then nothing: before, each held one of the
// four request threads until the read timeout.
TEST(SlowClients, DoNotHoldTheRequestThreads) {
    TestServer server(Backend::Sqlite, [](Config& c) { c.threads = 4; });
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (std::size_t i = 0; i < server.config().threads + 2; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(slow.back()->send("GET /healthz HTTP/1.1\r\nHost: x\r\n"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    const Reply health = server.client().get("/healthz");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(health.status, 200);
    EXPECT_LT(took, std::chrono::seconds(1));
}

std::string saveHead(const std::string& cookie, std::size_t length) {
    return "PUT /api/v1/workspace HTTP/1.1\r\nHost: x\r\nCookie: " + cookie +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Each trickler sent a save's whole head and then its body a few bytes at a time. Before, a whole head
// took a request thread, which then read the body for as long as bytes kept coming: six of them
// stalled a server of two request threads for good.
TEST(SlowClients, TricklingBodiesHoldNoRequestThreadAndAreCutOffAtTheirDeadline) {
    TestServer server(Backend::Sqlite, [](Config& c) {
        c.threads = 2;
        // 1 s plus 1 s per 256 KiB: about 1.8 s for the body below.
        c.bodyTimeBaseMillis = 1000;
        c.bodyFloorRate = 256 * 1024;
    });
    ApiClient owner = server.client();
    owner.signUp("Инна", "inna@example.com");
    const std::string body = saveBody(owner, 200 * 1024);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<RawConnection>> tricklers;
    for (int i = 0; i < 6; ++i) {
        tricklers.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(tricklers.back()->send(saveHead(*owner.cookie(), body.size()) + body.substr(0, 100)));
    }
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        for (std::size_t at = 100; !stop && at + 10 < body.size(); at += 10) {
            for (auto& t : tricklers)
                (void)t->send(body.substr(at, 10));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(server.client().get("/healthz").status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
    // A whole save of the same size goes through meanwhile.
    EXPECT_EQ(owner.putRaw("/api/v1/workspace", body).status, 200);

    // Each trickler is answered 408 and closed once its deadline passes, long before the 30 s read
    // timeout, with nothing stored.
    for (auto& t : tricklers) {
        const std::string answer = t->readToClose();
        EXPECT_EQ(statusOf(answer), 408) << answer.substr(0, 300);
    }
    const auto tookAll = std::chrono::steady_clock::now() - start;
    stop = true;
    trickle.join();
    EXPECT_GT(tookAll, std::chrono::milliseconds(1500));
    EXPECT_LT(tookAll, std::chrono::seconds(5));
    EXPECT_EQ(owner.workspace().at("version"), 2);
}

// Past its allowance of open connections an address is answered 503 at once, before it sends
// anything; other addresses are served as before, and a closed connection makes room again.
TEST(SlowClients, ConnectionsPastTheCapOfOneAddressAreRefusedAtOnce) {
    TestServer server(Backend::Sqlite, [](Config& c) { c.connectionsPerAddress = 3; });
    std::vector<std::unique_ptr<RawConnection>> open;
    for (int i = 0; i < 3; ++i)
        open.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.3"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const auto asked = std::chrono::steady_clock::now();
    RawConnection extra(server.port(), "127.0.0.3");
    const std::string answer = extra.readToClose();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
    EXPECT_EQ(statusOf(answer), 503) << answer;
    EXPECT_NE(answer.find("Retry-After: "), std::string::npos) << answer;
    EXPECT_NE(answer.find("Слишком много соединений"), std::string::npos) << answer;

    EXPECT_EQ(server.client("127.0.0.4").get("/healthz").status, 200);

    open.pop_back();
    int status = 0;
    for (int i = 0; i < 20 && status != 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = server.client("127.0.0.3").get("/healthz").status;
    }
    EXPECT_EQ(status, 200);
}

// Behind the web server every connection comes from the proxy: the cap would throttle every client
// at once, so a trusted proxy is not counted.
TEST(SlowClients, ATrustedProxyIsNotHeldToTheCap) {
    TestServer server(Backend::Sqlite, [](Config& c) {
        c.connectionsPerAddress = 3;
        c.trustedProxies = {"127.0.0.5"};
    });
    std::vector<std::unique_ptr<RawConnection>> open;
    for (int i = 0; i < 5; ++i)
        open.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.5"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(server.client("127.0.0.5").get("/healthz").status, 200);
}

// Five addresses each hold their allowance of keep-alive connections and ask for something on each
// every half second, reopening any the server closes: together they are more connections than there
// are connection threads. Before, the first four addresses took every thread and kept them, and a
// sixth address's request waited in the queue for as long as they went on. Now, once connections run
// short, the addresses holding many are refused and their idle connections closed, and an address
// with few is admitted at once.
TEST(SlowClients, AddressesHoldingManyConnectionsLeaveRoomForAnAddressWithFew) {
    // Two request threads and eight connections per address: 32 connection threads.
    TestServer server(Backend::Sqlite, [](Config& c) {
        c.threads = 2;
        c.connectionsPerAddress = 8;
    });
    const std::vector<const char*> holders = {"127.0.0.11", "127.0.0.12", "127.0.0.13", "127.0.0.14",
                                              "127.0.0.15"};
    const std::string request = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    std::vector<std::pair<const char*, std::unique_ptr<RawConnection>>> held;
    for (const char* address : holders)
        for (std::size_t i = 0; i < server.config().connectionsPerAddress; ++i)
            held.emplace_back(address, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> reopened{0};
    std::thread holding([&] {
        while (!stop) {
            for (auto& [address, connection] : held) {
                if (connection && !connection->drain())
                    connection.reset();
                if (!connection) {
                    connection = std::make_unique<RawConnection>(server.port(), address);
                    ++reopened;
                }
                (void)connection->send(request);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // Asked three times over a few seconds: the server stays reachable for as long as they hold on.
    for (int probe = 0; probe < 3; ++probe) {
        const auto asked = std::chrono::steady_clock::now();
        RawConnection sixth(server.port(), "127.0.0.16");
        ASSERT_TRUE(sixth.send("GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        const std::string answer = sixth.readToClose();
        EXPECT_EQ(statusOf(answer), 200) << answer.substr(0, 300);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << "probe " << probe;
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    stop = true;
    holding.join();
    // The holders were really turned away: past the 40 connections they opened first, they had to
    // open more.
    EXPECT_GT(reopened.load(), 40);
}

} // namespace
} // namespace veldorn::server::testing
