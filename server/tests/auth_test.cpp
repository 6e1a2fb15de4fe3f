#include "core/secrets.h"
#include "test_support.h"

#include <algorithm>

namespace veldorn::server::testing {
namespace {

class AuthTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        VELDORN_REQUIRE_BACKEND(GetParam());
        server = std::make_unique<TestServer>(GetParam());
    }
    std::unique_ptr<TestServer> server;
};

TEST_P(AuthTest, SignUpCreatesOwnerSessionAndCompleteWorkspace) {
    ApiClient client = server->client();
    const Reply r = client.post(
        "/api/v1/auth/sign-up",
        json::object{{"name", "  Анна  "}, {"email", " anna@example.com "}, {"password", "пароль-123"}});
    ASSERT_EQ(r.status, 201) << r.body;
    EXPECT_EQ(r.json().at("user").at("name"), "Анна");
    EXPECT_EQ(r.json().at("user").at("email"), "anna@example.com");

    const json::object ws = client.workspace();
    EXPECT_EQ(ws.at("version"), 1);
    EXPECT_EQ(ws.at("readOnly"), false);
    const json::object& snapshot = ws.at("snapshot").as_object();
    for (const char* list : {"orders", "catalog", "stockMovements", "cashboxes", "payments", "spreadsheets"})
        EXPECT_EQ(snapshot.at(list), json::array{}) << list;
    EXPECT_EQ(
        snapshot.at("organizationProfile"),
        (json::object{{"name", ""}, {"tagline", ""}, {"address", ""}, {"phone", ""}, {"workHours", ""}}));
    const json::object& booking = snapshot.at("bookingSettings").as_object();
    EXPECT_EQ(booking.at("enabled"), false);
    EXPECT_GE(booking.at("title").as_string().size(), 2u);
    EXPECT_EQ(booking.at("slotIntervalMinutes"), 30);
    EXPECT_EQ(booking.at("horizonDays"), 30);
    const json::array& services = booking.at("services").as_array();
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(services[0].at("active"), true);
    EXPECT_TRUE(services[0].at("id").as_string().starts_with("service-"));
    const json::array& schedule = booking.at("schedule").as_array();
    ASSERT_EQ(schedule.size(), 7u);
    for (int day = 0; day <= 6; ++day) {
        EXPECT_EQ(schedule[day].at("weekday"), day);
        EXPECT_EQ(schedule[day].at("enabled"), day >= 1 && day <= 5) << day;
        EXPECT_EQ(schedule[day].at("start"), "10:00");
        EXPECT_EQ(schedule[day].at("end"), "19:00");
    }

    const json::object team = client.team();
    ASSERT_EQ(team.at("members").as_array().size(), 1u);
    EXPECT_EQ(team.at("members").at(0).at("role"), "owner");
    EXPECT_EQ(team.at("actor").at("memberId"), team.at("members").at(0).at("id"));
}

struct SignUpRefusal {
    const char* name;
    json::value body;
    int status;
    const char* message;
};

TEST_P(AuthTest, SignUpRefusalsCarryRussianMessages) {
    ApiClient first = server->client();
    first.signUp("Борис", "boris@example.com");
    const SignUpRefusal cases[] = {
        {"short name", json::object{{"name", " Б "}, {"email", "x@example.com"}, {"password", "password-1"}},
         422, "Укажите имя не короче 2 символов."},
        {"e-mail without @",
         json::object{{"name", "Вера"}, {"email", "vera.example.com"}, {"password", "password-1"}}, 422,
         "Укажите корректный email"},
        {"short password",
         json::object{{"name", "Вера"}, {"email", "v@example.com"}, {"password", "семь123"}}, 422,
         "Пароль должен быть не короче 8 символов."},
        {"taken e-mail in other case",
         json::object{{"name", "Вера"}, {"email", "BORIS@Example.COM"}, {"password", "password-1"}}, 409,
         "Пользователь с таким email уже зарегистрирован. Войдите или восстановите пароль."},
        {"name of wrong kind",
         json::object{{"name", 5}, {"email", "v@example.com"}, {"password", "password-1"}}, 400,
         "Некорректный запрос: поле «name» должно быть строкой."},
        {"missing password", json::object{{"name", "Вера"}, {"email", "v@example.com"}}, 400,
         "Некорректный запрос: не хватает поля «password»."},
        {"not an object", json::array{1, 2}, 400, "Некорректный запрос: тело должно быть JSON-объектом."},
    };
    for (const auto& c : cases) {
        ApiClient client = server->client();
        const Reply r = client.post("/api/v1/auth/sign-up", c.body);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.message(), c.message) << c.name;
        EXPECT_FALSE(client.cookie()) << c.name;
    }
    // A password of 8 Cyrillic letters counts 8 characters, not 16 bytes, and is enough.
    server->client().signUp("Вера", "vera@example.com", "пароль12");
}

TEST_P(AuthTest, SignInAnswersUnknownAddressAndWrongPasswordAlike) {
    server->client().signUp("Глеб", "gleb@example.com");
    ApiClient client = server->client();
    const Reply unknown = client.post(
        "/api/v1/auth/sign-in",
        json::object{{"email", "nobody@example.com"}, {"password", "password-1"}, {"rememberMe", true}});
    const Reply wrong = client.post(
        "/api/v1/auth/sign-in",
        json::object{{"email", "gleb@example.com"}, {"password", "password-2"}, {"rememberMe", true}});
    EXPECT_EQ(unknown.status, 401);
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(unknown.body, wrong.body);
    EXPECT_EQ(wrong.message(), "Неверный email или пароль");
    EXPECT_FALSE(client.cookie());

    client.signIn(" GLEB@example.com ");
    EXPECT_EQ(client.get("/api/v1/workspace").status, 200);
}

TEST_P(AuthTest, SessionCookieIsHttpOnlyLaxRootPathAndNewAtEverySignIn) {
    ApiClient a = server->client();
    a.signUp("Дина", "dina@example.com");
    ApiClient b = server->client();
    const Reply r =
        b.post("/api/v1/auth/sign-in",
               json::object{{"email", "dina@example.com"}, {"password", "password-1"}, {"rememberMe", true}});
    ASSERT_EQ(r.status, 200);
    const std::string cookie = r.header("Set-Cookie");
    EXPECT_TRUE(cookie.starts_with("veldorn_session=")) << cookie;
    EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("; SameSite=Lax"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("; Path=/"), std::string::npos) << cookie;
    EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "plain http must not mark the cookie Secure";
    // 256 random bits in URL-safe Base64.
    EXPECT_EQ(b.cookie()->size(), std::string("veldorn_session=").size() + 43);
    EXPECT_NE(a.cookie(), b.cookie());

    // Signing out ends that session only.
    const auto signedOut = b.cookie();
    EXPECT_EQ(b.post("/api/v1/auth/sign-out", json::object{}).status, 200);
    ApiClient stale = server->client();
    stale.setCookie(signedOut);
    const Reply afterSignOut = stale.get("/api/v1/workspace");
    EXPECT_EQ(afterSignOut.status, 401);
    EXPECT_TRUE(afterSignOut.json().as_object().contains("error"));
    EXPECT_EQ(a.get("/api/v1/workspace").status, 200);
}

TEST(AuthSecureCookie, HttpsPublicAddressMarksCookieSecure) {
    TestServer server(Backend::Sqlite, [](Config& c) { c.publicUrl = "https://crm.example.com"; });
    ApiClient client = server.client();
    const Reply r = client.post(
        "/api/v1/auth/sign-up",
        json::object{{"name", "Егор"}, {"email", "egor@example.com"}, {"password", "password-1"}});
    ASSERT_EQ(r.status, 201);
    EXPECT_NE(r.header("Set-Cookie").find("; Secure"), std::string::npos);
}

TEST_P(AuthTest, RequestsWithoutValidSessionGet401WithError) {
    const char* forged[] = {nullptr, "veldorn_session=", "veldorn_session=forged-token", "other=1"};
    for (const char* cookie : forged) {
        ApiClient client = server->client();
        client.setCookie(cookie ? std::optional<std::string>(cookie) : std::nullopt);
        for (const char* path : {"/api/v1/workspace", "/api/team", "/api/appointments"}) {
            const Reply r = client.get(path);
            EXPECT_EQ(r.status, 401) << path;
            EXPECT_EQ(r.body, R"({"error":"Сессия истекла или недействительна. Войдите снова."})") << path;
        }
    }
}

TEST_P(AuthTest, SessionsExpireWhenIdleAndAfterTheirAbsoluteLifetime) {
    ApiClient client = server->client();
    client.signUp("Жанна", "zhanna@example.com");
    const Config& config = server->config();
    // Used every few days, it lives to its absolute limit, not a second longer.
    for (std::int64_t t = 0; t + 5 * 86400 < config.sessionAbsoluteSeconds; t += 5 * 86400) {
        server->clock().advance(5 * 86400);
        ASSERT_EQ(client.get("/api/v1/workspace").status, 200) << t;
    }
    server->clock().set(1'767'225'600 + config.sessionAbsoluteSeconds);
    EXPECT_EQ(client.get("/api/v1/workspace").status, 401);

    client.signIn("zhanna@example.com");
    server->clock().advance(config.sessionIdleSeconds - 1);
    EXPECT_EQ(client.get("/api/v1/workspace").status, 200);
    server->clock().advance(config.sessionIdleSeconds);
    EXPECT_EQ(client.get("/api/v1/workspace").status, 401);
}

// Failures count per account and source address: a stranger guessing from elsewhere is stopped
// without locking the owner out on their own machine (127.0.0.1 here).
TEST_P(AuthTest, FailedSignInsAreLimitedPerAccountAndAddressForFifteenMinutes) {
    ApiClient owner = server->client();
    owner.signUp("Зоя", "zoya@example.com");
    const auto guess = [&](ApiClient& from, int i) {
        return from
            .post("/api/v1/auth/sign-in",
                  json::object{{"email", "zoya@example.com"}, {"password", "guess-" + std::to_string(i)}})
            .status;
    };
    ApiClient attacker = server->client("127.0.0.2");
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(guess(attacker, i), 401);
    // Now not even the right password is checked from that address...
    const Reply limited = attacker.post(
        "/api/v1/auth/sign-in", json::object{{"email", "ZOYA@example.com"}, {"password", "password-1"}});
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.message(),
              "Слишком много неудачных попыток входа. Подождите 15 минут или восстановите пароль.");
    // ...while the owner's own machine and other accounts are not affected.
    server->client().signIn("zoya@example.com");
    server->client().signUp("Ия", "iya@example.com");
    server->client("127.0.0.2").signIn("iya@example.com");
    server->clock().advance(15 * 60 + 1);
    server->client("127.0.0.2").signIn("zoya@example.com");
}

// Guessing spread over many addresses meets a ceiling for the account as a whole, which slows the
// guesser without locking the owner out: past it an address that has failed gets no further try, while
// a fresh address, or one the account has signed in from before, still signs in with the password.
TEST_P(AuthTest, FailuresFromManyAddressesSlowGuessingButNeverLockTheOwnerOut) {
    server->client().signUp("Лев", "lev@example.com");
    const auto signIn = [&](const std::string& from, const std::string& password) {
        return server->client(from)
            .post("/api/v1/auth/sign-in", json::object{{"email", "lev@example.com"}, {"password", password}})
            .status;
    };
    ASSERT_EQ(signIn("127.0.0.30", "password-1"), 200); // the owner's other machine, known from now on
    for (int source = 2; source < 12; ++source)
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(signIn("127.0.0." + std::to_string(source), "guess"), 401) << source << " " << i;

    // The owner, from an address that has not failed, signs in at once.
    EXPECT_EQ(signIn("127.0.0.20", "password-1"), 200);
    // Past the ceiling a fresh address gets its guess, and then no more.
    EXPECT_EQ(signIn("127.0.0.21", "guess"), 401);
    EXPECT_EQ(signIn("127.0.0.21", "password-1"), 429);
    // A known address keeps its tries even after a slip of the owner's.
    EXPECT_EQ(signIn("127.0.0.30", "typo"), 401);
    EXPECT_EQ(signIn("127.0.0.30", "password-1"), 200);
    // A guesser's own address stays stopped whatever the password.
    EXPECT_EQ(signIn("127.0.0.2", "password-1"), 429);

    server->clock().advance(15 * 60 + 1);
    EXPECT_EQ(signIn("127.0.0.21", "password-1"), 200);
    EXPECT_EQ(signIn("127.0.0.2", "password-1"), 200);
}

// Many addresses cannot make organisations without end either: all sign-ups together have a ceiling.
TEST_P(AuthTest, SignUpsFromAllAddressesTogetherHaveAnHourlyCeiling) {
    TestServer server(GetParam(), [](Config& c) { c.signUpsPerHourTotal = 3; });
    const auto signUp = [&](int source) {
        return server.client("127.0.0." + std::to_string(source))
            .post("/api/v1/auth/sign-up",
                  json::object{{"name", "Юлия"},
                               {"email", "yulia" + std::to_string(source) + "@example.com"},
                               {"password", "password-1"}});
    };
    for (int source = 2; source < 5; ++source)
        ASSERT_EQ(signUp(source).status, 201) << source;
    const Reply limited = signUp(5);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.message(),
              "Сейчас регистрируется слишком много новых организаций. Попробуйте через час.");
    server.clock().advance(3600);
    EXPECT_EQ(signUp(6).status, 201);
}

TEST_P(AuthTest, SignUpsAreLimitedPerAddress) {
    const auto signUp = [&](const std::string& from, int i) {
        return server->client(from).post("/api/v1/auth/sign-up",
                                         json::object{{"name", "Юлия"},
                                                      {"email", "yulia" + std::to_string(i) + "@example.com"},
                                                      {"password", "password-1"}});
    };
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(signUp("127.0.0.3", i).status, 201) << i;
    const Reply limited = signUp("127.0.0.3", 10);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.message(), "Слишком много регистраций с этого адреса. Попробуйте через час.");
    EXPECT_EQ(signUp("127.0.0.4", 11).status, 201);
    server->clock().advance(3600);
    EXPECT_EQ(signUp("127.0.0.3", 12).status, 201);
}

TEST_P(AuthTest, LogHasOneLinePerRequestAndNoSecrets) {
    ApiClient client = server->client();
    const std::string password = "Sekret-Parol-42";
    client.signUp("Кира", "kira@example.com", password);
    const std::string sessionToken = client.cookie()->substr(client.cookie()->find('=') + 1);
    json::object snapshot = client.workspace().at("snapshot").as_object();
    snapshot["probeMarker"] = "snapshot-body-marker-7731";
    ASSERT_EQ(client.put("/api/v1/workspace", json::object{{"snapshot", snapshot}, {"version", 1}}).status,
              200);
    ASSERT_EQ(
        client
            .post("/api/auth/request-password-reset",
                  json::object{{"email", "kira@example.com"}, {"redirectTo", "http://x/reset-password"}})
            .status,
        200);
    const std::string resetToken = tokenFromMail(server->mails(), "kira@example.com");
    ASSERT_EQ(client.get("/reset-password?token=" + resetToken).status, 200);

    const auto lines = server->logLines(5);
    ASSERT_EQ(lines.size(), 5u);
    // A line is written once its answer has gone out, so lines of back-to-back requests may swap.
    const auto logged = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_EQ(logged(" POST /api/v1/auth/sign-up 201 "), 1);
    EXPECT_EQ(logged(" PUT /api/v1/workspace 200 "), 1);
    EXPECT_EQ(logged(" GET /reset-password 200 "), 1);
    for (const auto& line : lines) {
        EXPECT_TRUE(line.ends_with("ms")) << line;
        for (const std::string& secret :
             {password, sessionToken, resetToken, std::string("snapshot-body-marker")})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, AuthTest, kBackends, backendName);

} // namespace
} // namespace veldorn::server::testing
