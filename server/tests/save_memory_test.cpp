// Concurrent large saves against the real executable, whose memory is watched from outside.
#include "child_server.h"
#include "test_support.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace veldorn::server::testing {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr int kSavers = 16;

struct Outcome {
    int status = 0;
    std::string answer;
};

// One save over a plain connection: the head and half the body, then a pause in which the server may
// already answer (a refusal before the rest is sent), then the rest.
Outcome saveWithPause(int port, const std::string& cookie, const std::string& body,
                      std::chrono::milliseconds pause) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Outcome outcome;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return outcome;
    }
    const timeval timeout{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const auto sendAll = [fd](std::string_view data) {
        while (!data.empty()) {
            const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    };
    const std::string head = "PUT /api/v1/workspace HTTP/1.1\r\nHost: x\r\nCookie: " + cookie +
                             "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n";
    const std::size_t half = body.size() / 2;
    if (sendAll(head + body.substr(0, half))) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(pause.count())) == 0)
            (void)sendAll(std::string_view(body).substr(half));
    }
    char buffer[16 * 1024];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        outcome.answer.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    if (outcome.answer.starts_with("HTTP/1.1 "))
        outcome.status = std::atoi(outcome.answer.c_str() + 9);
    return outcome;
}

// About 2.9 MB: 5,000 orders.
json::object largeSnapshot(const json::object& base) {
    json::object snapshot = base;
    json::array orders;
    for (std::int64_t n = 1; n <= 5000; ++n)
        orders.push_back(orderJson({.number = n}));
    snapshot["orders"] = std::move(orders);
    return snapshot;
}

struct SaveRun {
    std::vector<Outcome> outcomes;
    std::size_t baseline = 0; // resident memory after one save of the document, before the many
    std::size_t peak = 0;     // the process's high-water mark after them
    std::size_t bodySize = 0;

    [[nodiscard]] int count(int status) const {
        return static_cast<int>(std::count_if(outcomes.begin(), outcomes.end(),
                                              [status](const Outcome& o) { return o.status == status; }));
    }
};

// Sixteen saves of the same large document under the same version, all at once.
SaveRun saveAtOnce(std::size_t budgetMiB, std::chrono::milliseconds pause) {
    TestDatabase database(Backend::Sqlite);
    ChildServer child(VELDORN_SERVER_BINARY,
                      {"--data-dir", database.folder(), "--database", database.url(), "--threads", "16",
                       "--save-memory-mib", std::to_string(budgetMiB), "--body-limit", "16M"},
                      database.folder() + "/server.log");
    ApiClient owner(child.port());
    owner.signUp("Тамара", "tamara@example.com");
    const json::object workspace = owner.workspace();
    json::object snapshot = largeSnapshot(workspace.at("snapshot").as_object());
    // One save first, so that the baseline holds what any save leaves behind (a framed answer kept
    // for loads, the database's pages).
    EXPECT_EQ(owner.put("/api/v1/workspace", json::object{{"snapshot", snapshot}, {"version", 1}}).status,
              200);
    snapshot["note"] = "second";
    const std::string body = serializeJson(json::object{{"snapshot", snapshot}, {"version", 2}});

    SaveRun run;
    run.bodySize = body.size();
    run.baseline = child.memory("VmRSS");
    run.outcomes.resize(kSavers);
    std::vector<std::thread> savers;
    for (int i = 0; i < kSavers; ++i)
        savers.emplace_back(
            [&, i] { run.outcomes[i] = saveWithPause(child.port(), *owner.cookie(), body, pause); });
    for (auto& t : savers)
        t.join();
    run.peak = child.memory("VmHWM");
    std::printf("budget %zu MiB: body %.1f MB, resident %.1f MiB before, high-water %.1f MiB; "
                "200: %d, 409: %d, 503: %d\n",
                budgetMiB, static_cast<double>(body.size()) / 1e6, static_cast<double>(run.baseline) / kMiB,
                static_cast<double>(run.peak) / kMiB, run.count(200), run.count(409), run.count(503));
    EXPECT_EQ(owner.workspace().at("version"), 3);
    return run;
}

// A budget of 24 MiB holds a few saves of the document (2.5 times its size each). Every saver
// pauses 2.5 s halfway through its body, so the admitted ones hold the budget past the 2 s the others
// wait: those are refused before the rest of their body is sent. Memory never rises past the budget
// and a fixed allowance above what the server held before.
TEST(SaveMemoryBudget, SavesPastTheBudgetWaitThenGet503AndMemoryStaysUnderIt) {
    const SaveRun run = saveAtOnce(24, std::chrono::milliseconds(2500));
    const int admitted = static_cast<int>(24.0 * kMiB / (2.5 * static_cast<double>(run.bodySize)));
    ASSERT_GE(admitted, 1);
    ASSERT_LT(admitted, kSavers);
    EXPECT_EQ(run.count(200), 1);
    EXPECT_EQ(run.count(409), admitted - 1);
    EXPECT_EQ(run.count(503), kSavers - admitted);
    for (const Outcome& o : run.outcomes) {
        if (o.status != 503)
            continue;
        EXPECT_NE(o.answer.find("Retry-After: "), std::string::npos) << o.answer;
        EXPECT_NE(o.answer.find("Повторите попытку через несколько секунд"), std::string::npos) << o.answer;
    }
    // The allowance covers the second framed answer kept for loads and the database's own buffers.
    constexpr std::size_t kAllowance = 24 * kMiB;
    EXPECT_LT(run.peak, run.baseline + 24 * kMiB + kAllowance)
        << "high-water " << run.peak / kMiB << " MiB, before " << run.baseline / kMiB << " MiB";
}

// With room for all, every save is taken; exactly one of the equal versions wins.
TEST(SaveMemoryBudget, WithRoomForAllEverySaveIsTakenAndOneWins) {
    const SaveRun run = saveAtOnce(1024, std::chrono::milliseconds(0));
    EXPECT_EQ(run.count(200), 1);
    EXPECT_EQ(run.count(409), kSavers - 1);
}

// Strangers' large saves take nothing of the budget: each is refused from its head, before its body
// is read, and a member's save made while they trickle is taken at once. Were the strangers to
// reserve first, a budget of 24 MiB would hold three of their bodies and the member would get 503.
TEST(SaveMemoryBudget, SavesWithoutAWritableSessionAreRefusedBeforeReservingAnything) {
    TestDatabase database(Backend::Sqlite);
    ChildServer child(VELDORN_SERVER_BINARY,
                      {"--data-dir", database.folder(), "--database", database.url(), "--threads", "16",
                       "--save-memory-mib", "24", "--body-limit", "16M"},
                      database.folder() + "/server.log");
    ApiClient owner(child.port());
    owner.signUp("Тамара", "tamara@example.com");
    json::object snapshot = largeSnapshot(owner.workspace().at("snapshot").as_object());
    const std::string strangerBody = serializeJson(json::object{{"snapshot", snapshot}, {"version", 1}});

    const std::vector<std::string> cookies = {"veldorn_session=made-up-token", "other=1",
                                              "veldorn_session=" + std::string(200, 'a')};
    std::vector<Outcome> strangers(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < strangers.size(); ++i)
        threads.emplace_back([&, i] {
            strangers[i] = saveWithPause(child.port(), cookies[i % cookies.size()], strangerBody,
                                         std::chrono::seconds(5));
        });
    // The strangers' heads are in; the member saves while their bodies would still be arriving.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto saved = owner.put("/api/v1/workspace", json::object{{"snapshot", snapshot}, {"version", 1}});
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(saved.status, 200) << saved.body;
    for (const Outcome& o : strangers) {
        EXPECT_EQ(o.status, 401) << o.answer;
        EXPECT_NE(o.answer.find("Войдите снова"), std::string::npos) << o.answer;
    }
}

// The head of a save from `source` declaring `length` bytes of body, none of which follows.
int openStalledSave(int port, const char* source, const std::string& cookie, std::size_t length) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot connect to the test server");
    const timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const std::string head = "PUT /api/v1/workspace HTTP/1.1\r\nHost: x\r\nCookie: " + cookie +
                             "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) +
                             "\r\n\r\n";
    if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(head.size()))
        throw std::runtime_error("cannot send the head");
    return fd;
}

// The status the server answered on `fd` before closing it (0: none within 10 s).
int statusBeforeClose(int fd) {
    std::string answer;
    char buffer[4096];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return answer.starts_with("HTTP/1.1 ") ? std::atoi(answer.c_str() + 9) : 0;
}

class StalledSaves : public ::testing::TestWithParam<Backend> {};

// A member of one organisation sends the heads of large saves and never their bodies. Before, each
// reserved 2.5 times its declared length at once and held it until the body's deadline (138 s for
// 8 MiB here, 34 minutes for 128 MiB by default): the saves below took the whole budget, and another
// organisation's save waited 2 s and got 503. A declared length now reserves no more than the
// organisation's document needs (the rest as it arrives), one organisation holds at most its share,
// and a body that stops arriving is cut off after the idle time, giving everything back.
TEST_P(StalledSaves, OfOneOrganisationLeaveRoomForOthersAndAreReleased) {
    VELDORN_REQUIRE_BACKEND(GetParam());
    constexpr std::size_t kLimit = 8 * kMiB;
    constexpr std::size_t kBudget = 64 * kMiB;
    struct Case {
        const char* name;
        std::vector<std::size_t> declared;
    };
    const std::vector<Case> cases = {
        // Three at the limit and one that leaves less of the budget than the other's save needs.
        {"as the probe sent them", {kLimit, kLimit, kLimit, 3 * kMiB / 2}},
        // Each reserves little now, but so many together would still fill the budget.
        {"many of them", std::vector<std::size_t>(28, kLimit)},
    };
    for (const Case& c : cases) {
        TestServer server(GetParam(), [&](Config& config) {
            config.bodyLimit = kLimit;
            config.saveMemoryBytes = kBudget;
            config.bodyIdleMillis = 1000;
        });
        ApiClient stranger = server.client("127.0.0.2");
        stranger.signUp("Игорь", "igor@example.com");
        ApiClient shop = server.client("127.0.0.3");
        shop.signUp("Тамара", "tamara@example.com");
        json::object snapshot = shop.workspace().at("snapshot").as_object();
        snapshot["padding"] = std::string(512 * 1024, 'x');
        const std::string body = serializeJson(json::object{{"snapshot", snapshot}, {"version", 1}});

        const auto sent = std::chrono::steady_clock::now();
        std::vector<int> stalled;
        for (const std::size_t length : c.declared)
            stalled.push_back(openStalledSave(server.port(), "127.0.0.2", *stranger.cookie(), length));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // At most the organisation's share: a quarter of the budget, or the 20 MiB its largest save needs.
        EXPECT_LE(server.saveMemory().reserved(), 20 * kMiB) << c.name;

        const auto asked = std::chrono::steady_clock::now();
        const Reply saved = shop.putRaw("/api/v1/workspace", body);
        EXPECT_EQ(saved.status, 200) << c.name << ": " << saved.body;
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1)) << c.name;

        // Each stalled save is cut off after a second without bytes (or refused once its
        // organisation's share is taken), long before its deadline.
        for (const int fd : stalled) {
            const int status = statusBeforeClose(fd);
            EXPECT_TRUE(status == 408 || status == 503) << c.name << ": " << status;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(6)) << c.name;
        for (int i = 0; i < 40 && server.saveMemory().reserved() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(server.saveMemory().reserved(), 0u) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StalledSaves, kBackends, backendName);

} // namespace
} // namespace veldorn::server::testing
