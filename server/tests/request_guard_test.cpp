#include "http/request_guard.h"
#include "http/request_rate.h"
#include "test_support.h"

namespace veldorn::server::testing {
namespace {

const char* const kNotJson = "Некорректный запрос: данные нужно отправлять в формате JSON "
                             "(Content-Type: application/json).";
const char* const kForeignSite = "Запрос с другого сайта отклонён.";

// Each key has its allowance per window; a key's window starts with its first request; past the cap on
// keys a newcomer is let through uncounted, and keys whose window is over are swept to make room.
TEST(RequestRate, AllowancePerKeyAndWindowWithABoundedTable) {
    http::RequestRate rate(60, 3, 2);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rate.admit("a", 1000)) << i;
    EXPECT_FALSE(rate.admit("a", 1059));
    EXPECT_TRUE(rate.admit("b", 1030));
    // The table is full: "c" passes every time, counted nowhere.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(rate.admit("c", 1040)) << i;
    EXPECT_TRUE(rate.admit("a", 1060)); // a new window for "a"
    EXPECT_TRUE(rate.admit("b", 1061));
    EXPECT_TRUE(rate.admit("b", 1062));
    EXPECT_FALSE(rate.admit("b", 1063));
    // "a" and "b" are swept once their windows are over; "c" is counted from then on.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rate.admit("c", 1200)) << i;
    EXPECT_FALSE(rate.admit("c", 1200));
}

TEST(RequestGuard, OriginOfThePublicAddressIsSchemeHostAndPortAsBrowsersWriteThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
        {"https://CRM.Example.com/", "https://crm.example.com"},
        {"https://crm.example.com:443/veldorn/", "https://crm.example.com"},
        {"http://crm.example.com:80", "http://crm.example.com"},
        {"http://crm.example.com:8080/x?y", "http://crm.example.com:8080"},
        {"HTTP://[::1]:8787", "http://[::1]:8787"},
    };
    for (const auto& [url, origin] : cases)
        EXPECT_EQ(http::originOf(url), origin) << url;
}

class RequestGuardTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        VELDORN_REQUIRE_BACKEND(GetParam());
        server = std::make_unique<TestServer>(GetParam());
        server->client().signUp("Фёдор", "fedor@example.com");
    }
    Reply signIn(ApiClient& client, const std::string& contentType) {
        return client.postRaw("/api/v1/auth/sign-in",
                              R"({"email":"fedor@example.com","password":"password-1"})", contentType);
    }
    std::unique_ptr<TestServer> server;
};

// A page elsewhere can post a form (urlencoded, multipart or text/plain) without asking first; only
// a JSON body proves the request came from a client that may send it.
TEST_P(RequestGuardTest, JsonBodiesMustSayTheyAreJson) {
    const std::pair<const char*, int> cases[] = {
        {"application/json", 200},
        {"application/json; charset=utf-8", 200},
        {"Application/JSON;charset=UTF-8", 200},
        {"text/plain", 415},
        {"text/plain; charset=utf-8", 415},
        {"application/x-www-form-urlencoded", 415},
        {"multipart/form-data; boundary=x", 415},
        {"application/jsonp", 415},
    };
    for (const auto& [contentType, status] : cases) {
        ApiClient client = server->client();
        const Reply r = signIn(client, contentType);
        EXPECT_EQ(r.status, status) << contentType;
        if (status == 415) {
            EXPECT_EQ(r.message(), kNotJson) << contentType;
            EXPECT_FALSE(client.cookie()) << contentType;
        }
    }
    // A body with no type at all is refused too; a request without a body needs none (the desktop
    // client signs out that way).
    httplib::Client raw("127.0.0.1", server->port());
    httplib::Request untyped;
    untyped.method = "POST";
    untyped.path = "/api/v1/auth/sign-in";
    untyped.body = R"({"email":"fedor@example.com","password":"password-1"})";
    const auto refused = raw.send(untyped);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 415);

    ApiClient client = server->client();
    client.signIn("fedor@example.com");
    EXPECT_EQ(client.send("POST", "/api/v1/auth/sign-out", "", "").status, 200);
}

TEST_P(RequestGuardTest, OnlyTheServersOwnOriginMayCallTheApi) {
    const std::string own = server->config().publicUrl;
    const std::string otherPort = own.substr(0, own.rfind(':') + 1) + "1";
    const std::pair<std::string, int> cases[] = {
        {own, 200},       {"https://evil.example", 403}, {"null", 403},
        {otherPort, 403}, {own + ".evil.example", 403},
    };
    for (const auto& [origin, status] : cases) {
        ApiClient client = server->client();
        client.setHeader("Origin", origin);
        const Reply r = signIn(client, "application/json");
        EXPECT_EQ(r.status, status) << origin;
        if (status == 403) {
            EXPECT_EQ(r.message(), kForeignSite) << origin;
            EXPECT_FALSE(client.cookie()) << origin;
        }
    }
    // Reads too: a signed-in browser tab elsewhere gets nothing.
    ApiClient member = server->client();
    member.signIn("fedor@example.com");
    member.setHeader("Origin", "https://evil.example");
    EXPECT_EQ(member.get("/api/v1/workspace").status, 403);
}

INSTANTIATE_TEST_SUITE_P(Backends, RequestGuardTest, kBackends, backendName);

} // namespace
} // namespace veldorn::server::testing
