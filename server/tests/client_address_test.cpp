/*
 * Checks which address a request is attributed to when it comes through a proxy, and that the
 * server's limits count by that address. The first two tests call the address functions directly
 * with tables of inputs. The parameterized ones start a server for each backend, connect from
 * different loopback addresses to play the proxy or a stranger, and read the outcome from HTTP
 * status codes. Within one such test the counts build up, so the order of the requests matters.
 */
#include "http/client_address.h"
#include "test_support.h"

namespace veldorn::server::testing {
namespace {

TEST(ClientAddress, ForwardedForIsBelievedOnlyFromTrustedProxiesAndReadFromTheRight) {
    const std::vector<std::string> trusted = {"10.0.0.1", "10.0.0.2", "::1"};
    struct Case {
        const char* name;
        const char* peer;
        std::vector<const char*> forwardedFor; // one entry per header line
        const char* client;
    };
    // The list is read from its right end: trusted proxies are skipped and the first other entry
    // is the client. In "evil, client, proxy" the last entry is trusted, the middle one is not and
    // becomes the answer, and the first is never looked at. An entry that is no plain address
    // stops the walk and the peer itself is the result, even when a valid address stands further
    // left, as in "malformed after a proxy".
    const Case cases[] = {
        {"untrusted peer, forged header", "203.0.113.9", {"198.51.100.7"}, "203.0.113.9"},
        {"untrusted peer in IPv4-mapped form", "::ffff:203.0.113.9", {"198.51.100.7"}, "203.0.113.9"},
        {"trusted peer without header", "10.0.0.1", {}, "10.0.0.1"},
        {"trusted peer, one client", "10.0.0.1", {"198.51.100.7"}, "198.51.100.7"},
        {"trusted peer in IPv4-mapped form", "::ffff:10.0.0.1", {"198.51.100.7"}, "198.51.100.7"},
        {"evil, client, proxy", "10.0.0.1", {"6.6.6.6, 198.51.100.7, 10.0.0.2"}, "198.51.100.7"},
        {"no spaces", "10.0.0.1", {"6.6.6.6,198.51.100.7,10.0.0.2"}, "198.51.100.7"},
        {"garbage left of the client is never read", "10.0.0.1", {"<script>, 198.51.100.7"}, "198.51.100.7"},
        {"two header lines make one list", "10.0.0.1", {"6.6.6.6", "198.51.100.7"}, "198.51.100.7"},
        {"IPv6 client, canonical", "::1", {"2001:DB8:0::1"}, "2001:db8::1"},
        {"every entry a proxy: the furthest back", "10.0.0.1", {"10.0.0.2, 10.0.0.1"}, "10.0.0.2"},
        {"not an address", "10.0.0.1", {"unknown"}, "10.0.0.1"},
        {"address with a port", "10.0.0.1", {"198.51.100.7:5555"}, "10.0.0.1"},
        {"empty right-most entry", "10.0.0.1", {"198.51.100.7,"}, "10.0.0.1"},
        {"empty header", "10.0.0.1", {""}, "10.0.0.1"},
        {"malformed after a proxy", "10.0.0.1", {"198.51.100.7, x, 10.0.0.2"}, "10.0.0.1"},
    };
    for (const Case& c : cases) {
        httplib::Request req;
        req.remote_addr = c.peer;
        // The header container keeps duplicates, so two entries here become two separate header
        // lines, not one overwritten value.
        for (const char* line : c.forwardedFor)
            req.headers.emplace("X-Forwarded-For", line);
        EXPECT_EQ(http::clientAddress(req, trusted), c.client) << c.name;
    }
    // Without trusted proxies nobody's header counts.
    httplib::Request req;
    req.remote_addr = "10.0.0.1";
    req.headers.emplace("X-Forwarded-For", "198.51.100.7");
    EXPECT_EQ(http::clientAddress(req, std::vector<std::string>{}), "10.0.0.1");
}

TEST(ClientAddress, LimitsCountIpv4AddressesAndIpv6Networks) {
    // IPv4 addresses count one by one, with the IPv4-mapped form folded into the plain one. IPv6
    // addresses are cut to their first 64 bits, so the second and third IPv6 rows, which differ in
    // the fourth group, get different keys. Text that is no address is its own key.
    const std::pair<const char*, const char*> cases[] = {
        {"198.51.100.7", "198.51.100.7"},
        {"::ffff:198.51.100.7", "198.51.100.7"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:DB8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"unknown", "unknown"},
    };
    for (const auto& [address, key] : cases)
        EXPECT_EQ(http::limitKey(address), key) << address;
}

// Every per-address limit counts the one client address: booking submissions (ten per ten minutes,
// counted before the form is even judged) and sign-ups. 127.0.0.2 plays the proxy.
class TrustedProxyTest : public ::testing::TestWithParam<Backend> {
protected:
    // Each test gets a server of its own, so no count carries over from another test. One sign-up
    // per hour makes the second attempt from the same client the refused one.
    void SetUp() override {
        VELDORN_REQUIRE_BACKEND(GetParam());
        server = std::make_unique<TestServer>(GetParam(), [](Config& c) {
            c.trustedProxies = {"127.0.0.2"};
            c.signUpsPerHour = 1;
        });
    }

    // An empty `forwardedFor` sends no header at all, which is not the same as sending an empty
    // one.
    int submitBooking(const std::string& from, const std::string& forwardedFor) {
        ApiClient client = server->client(from);
        if (!forwardedFor.empty())
            client.setHeader("X-Forwarded-For", forwardedFor);
        // The made-up link and incomplete form are answered with 403 while the limit has room and
        // with 429 once it is used up, so the status alone tells whether the submission was
        // counted out.
        return client.postRaw("/book/" + std::string(32, 'a'), "name=x", "application/x-www-form-urlencoded")
            .status;
    }
    int signUp(const std::string& from, const std::string& forwardedFor, const std::string& email) {
        ApiClient client = server->client(from);
        if (!forwardedFor.empty())
            client.setHeader("X-Forwarded-For", forwardedFor);
        return client
            .post("/api/v1/auth/sign-up",
                  json::object{{"name", "Олег"}, {"email", email}, {"password", "password-1"}})
            .status;
    }

    std::unique_ptr<TestServer> server;
};

TEST_P(TrustedProxyTest, ForgedHeaderFromAnUntrustedPeerChangesNothing) {
    // A new made-up address every time: still one peer, one count.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(submitBooking("127.0.0.3", "198.51.100." + std::to_string(i)), 403) << i;
    // The eleventh submission: the ten in the loop used up the peer's allowance although each
    // named another client.
    EXPECT_EQ(submitBooking("127.0.0.3", "198.51.100.99"), 429);
    EXPECT_EQ(submitBooking("127.0.0.3", ""), 429);
    // The proxy's own address was not touched by it.
    EXPECT_EQ(submitBooking("127.0.0.2", ""), 403);

    EXPECT_EQ(signUp("127.0.0.3", "198.51.100.1", "a@example.com"), 201);
    // A different forwarded address and a different email, yet refused: the count belongs to the
    // peer.
    EXPECT_EQ(signUp("127.0.0.3", "198.51.100.2", "b@example.com"), 429);
}

TEST_P(TrustedProxyTest, ClientsBehindTheTrustedProxyAreLimitedSeparately) {
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(submitBooking("127.0.0.2", "198.51.100.1"), 403) << i;
    EXPECT_EQ(submitBooking("127.0.0.2", "198.51.100.1"), 429);
    // The same peer as in the loop but another forwarded client, so its count starts at zero.
    EXPECT_EQ(submitBooking("127.0.0.2", "198.51.100.2"), 403);
    // "evil, client, proxy": whatever the client writes in front of its own entry, it is still that client.
    EXPECT_EQ(submitBooking("127.0.0.2", "6.6.6.6, 198.51.100.1, 127.0.0.2"), 429);
    EXPECT_EQ(submitBooking("127.0.0.2", "7.7.7.7, 198.51.100.2, 127.0.0.2"), 403);
    // A direct connection from another machine is its own client too.
    EXPECT_EQ(submitBooking("127.0.0.4", ""), 403);

    EXPECT_EQ(signUp("127.0.0.2", "198.51.100.1", "a@example.com"), 201);
    EXPECT_EQ(signUp("127.0.0.2", "198.51.100.1", "b@example.com"), 429);
    // The refusal just before concerned the first client only; this one still has its single
    // sign-up.
    EXPECT_EQ(signUp("127.0.0.2", "198.51.100.2", "c@example.com"), 201);
    // An IPv6 client is its /64: another address in it is the same client, the next /64 another.
    EXPECT_EQ(signUp("127.0.0.2", "2001:db8:1:2::1", "d@example.com"), 201);
    // Shares the first four groups with the sign-up before it, hence the same key and a second
    // attempt.
    EXPECT_EQ(signUp("127.0.0.2", "2001:db8:1:2:aaaa:bbbb:cccc:dddd", "e@example.com"), 429);
    EXPECT_EQ(signUp("127.0.0.2", "2001:db8:1:3::1", "f@example.com"), 201);

    // Failed sign-ins for one account, per source: the guesser is stopped, its neighbour is not.
    const auto signIn = [&](const std::string& forwardedFor, const std::string& password) {
        ApiClient client = server->client("127.0.0.2");
        client.setHeader("X-Forwarded-For", forwardedFor);
        return client
            .post("/api/v1/auth/sign-in", json::object{{"email", "a@example.com"}, {"password", password}})
            .status;
    };
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(signIn("198.51.100.3", "guess"), 401) << i;
    // The password is right this time, since the account was created with it above; the refusal
    // shows that the limit is applied whatever the password.
    EXPECT_EQ(signIn("198.51.100.3", "password-1"), 429);
    EXPECT_EQ(signIn("198.51.100.4", "password-1"), 200);
}

INSTANTIATE_TEST_SUITE_P(Backends, TrustedProxyTest, kBackends, backendName);

} // namespace
} // namespace veldorn::server::testing
