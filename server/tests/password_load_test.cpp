// Sign-in costs a 19 MiB password hash whether or not the account exists: how much of that one
// source or a crowd can make the server do.
#include "api/sign_in_limit.h"
#include "test_support.h"

#include <atomic>

namespace veldorn::server::testing {
namespace {

class PasswordLoadTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override { VELDORN_REQUIRE_BACKEND(GetParam()); }
};

Reply signIn(ApiClient& client, const std::string& email) {
    return client.post("/api/v1/auth/sign-in", json::object{{"email", email}, {"password", "guess-1"}});
}

TEST_P(PasswordLoadTest, HashesPastTheBoundAreTurnedAwayAtOnce) {
    TestServer server(GetParam(), [](Config& c) { c.hashConcurrency = 1; });
    constexpr int kClients = 12;
    std::vector<Reply> replies(kClients);
    std::atomic<int> ready{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            // Distinct sources, so that no failure limit plays a part.
            ApiClient client = server.client("127.0.0." + std::to_string(10 + i));
            ++ready;
            while (ready < kClients)
                std::this_thread::yield();
            replies[i] = signIn(client, "nobody" + std::to_string(i) + "@example.com");
        });
    }
    for (auto& client : clients)
        client.join();

    int busy = 0;
    for (const Reply& r : replies) {
        if (r.status == 503) {
            ++busy;
            EXPECT_FALSE(r.header("Retry-After").empty());
            EXPECT_EQ(r.message(),
                      "Сервер сейчас занят проверкой паролей. Повторите попытку через несколько секунд.");
        } else {
            EXPECT_EQ(r.status, 401) << r.body;
        }
    }
    EXPECT_GT(busy, 0);
    EXPECT_LT(busy, kClients);
    EXPECT_EQ(server.client().get("/healthz").status, 200);
    // A turned-away attempt is no failed sign-in: the account itself is still reachable.
    server.client().signUp("Рита", "rita@example.com");
}

// Each unknown address is a fresh account to the per-account count; the source's own ceiling still
// stops a prober who never repeats an address.
TEST_P(PasswordLoadTest, UnknownAddressesCountTowardsTheSourcesCeiling) {
    TestServer server(GetParam());
    ApiClient prober = server.client("127.0.0.2");
    for (int i = 0; i < api::kSignInFailuresPerSource; ++i)
        ASSERT_EQ(signIn(prober, "probe" + std::to_string(i) + "@example.com").status, 401) << i;
    EXPECT_EQ(signIn(prober, "probe-last@example.com").status, 429);
    // Only that source is stopped.
    ApiClient other = server.client("127.0.0.3");
    EXPECT_EQ(signIn(other, "probe-last@example.com").status, 401);
    server.clock().advance(api::kSignInWindow + 1);
    EXPECT_EQ(signIn(prober, "probe-last@example.com").status, 401);
}

INSTANTIATE_TEST_SUITE_P(Backends, PasswordLoadTest, kBackends, backendName);

} // namespace
} // namespace veldorn::server::testing
