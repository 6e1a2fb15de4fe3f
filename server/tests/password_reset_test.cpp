/*
 * Drives the password reset flow over HTTP: a test asks for a link, takes the token from the mail
 * the server recorded, and posts it back with a new password. Every test starts from its own
 * server holding one account whose password is "old-password", so mail counts and sign-in locks do
 * not leak between tests. Expiry and mail limits are reached by advancing the server's clock,
 * which makes the order of requests and advances part of what is tested.
 */
#include "test_support.h"

namespace veldorn::server::testing {
namespace {

class PasswordResetTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        VELDORN_REQUIRE_BACKEND(GetParam());
        server = std::make_unique<TestServer>(GetParam());
        server->client().signUp("Семён", "semyon@example.com", "old-password");
    }
    // `redirectTo` is a JSON value, not a string, so that a test can also send a number or null in
    // its place.
    Reply request(const std::string& email,
                  const json::value& redirectTo = "http://127.0.0.1:8787/reset-password") {
        return server->client().post("/api/auth/request-password-reset",
                                     json::object{{"email", email}, {"redirectTo", redirectTo}});
    }
    // Posts url-encoded fields as the HTML form would. `confirm` is passed separately so that a
    // mismatch can be sent.
    Reply submit(const std::string& token, const std::string& password, const std::string& confirm) {
        return server->client().postRaw(
            "/reset-password", formBody({{"token", token}, {"password", password}, {"confirm", confirm}}),
            "application/x-www-form-urlencoded");
    }
    std::unique_ptr<TestServer> server;
};

TEST_P(PasswordResetTest, AnswerIsTheSameForKnownAndUnknownAddresses) {
    // The spaces and capitals must still lead to the account: its mail is the single one counted
    // below, so the unknown address caused none, and neither did the sign-up in SetUp.
    const Reply known = request(" SEMYON@example.com ");
    const Reply unknown = request("nobody@example.com");
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(known.body, unknown.body);
    EXPECT_EQ(known.message(), "Если аккаунт существует, мы отправили ссылку для смены пароля.");
    ASSERT_EQ(server->mails().size(), 1u);
    EXPECT_EQ(server->mails()[0].to, "semyon@example.com");

    const Reply invalid = request("no-at-sign");
    EXPECT_EQ(invalid.status, 422);
    EXPECT_EQ(invalid.message(), "Укажите корректный email");
}

TEST_P(PasswordResetTest, LinkAlwaysPointsAtThisServersOwnResetPage) {
    // A foreign host, a script URL, two values that are not strings, and the server's own page:
    // each must be accepted with 200 and yield the same kind of link.
    const json::value redirects[] = {
        "https://evil.example/reset-password", "javascript:alert(1)", 42, nullptr,
        json::value(json::string(server->config().publicUrl + "/reset-password"))};
    for (const auto& redirect : redirects) {
        server->clock().advance(3600); // stay under the per-address mail limit
        ASSERT_EQ(request("semyon@example.com", redirect).status, 200);
        const MailMessage mail = server->mails().back();
        const std::string token = tokenFromMail(server->mails(), "semyon@example.com");
        // The newline closes the searched text, so nothing may be appended to the link after the
        // token.
        EXPECT_NE(mail.body.find(server->config().publicUrl + "/reset-password?token=" + token + "\n"),
                  std::string::npos)
            << serializeJson(redirect);
        // Finding the right link does not rule out a second one, so the caller's text is searched
        // for separately.
        EXPECT_EQ(mail.body.find("evil"), std::string::npos);
        EXPECT_EQ(mail.body.find("javascript"), std::string::npos);
    }
}

TEST_P(PasswordResetTest, TokenIsSingleUseEndsEverySessionAndSetsThePassword) {
    // This session is opened before the reset, so the 401 it gets at the end shows that the reset
    // closed it.
    ApiClient signedIn = server->client();
    signedIn.signIn("semyon@example.com", "old-password");
    ASSERT_EQ(request("semyon@example.com").status, 200);
    const std::string token = tokenFromMail(server->mails(), "semyon@example.com");

    // Opening the form must not spend the token, as the same one is submitted below.
    const Reply form = server->client().get("/reset-password?token=" + token);
    ASSERT_EQ(form.status, 200);
    EXPECT_NE(form.body.find("<form method=\"post\" action=\"/reset-password\">"), std::string::npos);
    // The token is part of this page's URL: without this header it could travel to another site in
    // the Referer.
    EXPECT_EQ(form.header("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(form.header("Cache-Control"), "no-store");

    // These run before the successful submission, so they also show that a 422 leaves the token
    // usable. "short" has 5 characters and matches its confirmation, which leaves length as the
    // reason to refuse it.
    const std::pair<std::pair<const char*, const char*>, const char*> refusals[] = {
        {{"short", "short"}, "Пароль должен быть не короче 8 символов."},
        {{"new-password-1", "new-password-2"}, "Пароли не совпадают."},
    };
    for (const auto& [passwords, message] : refusals) {
        const Reply r = submit(token, passwords.first, passwords.second);
        EXPECT_EQ(r.status, 422);
        EXPECT_NE(r.body.find(message), std::string::npos) << message;
    }
    EXPECT_EQ(submit(token, "new-password-1", "new-password-1").status, 200);
    // The password here is acceptable, so the 410 comes from the spent token. Signing in with
    // "new-password-1" at the end confirms that this second one was not stored.
    EXPECT_EQ(submit(token, "new-password-2", "new-password-2").status, 410);
    EXPECT_EQ(server->client().get("/reset-password?token=" + token).status, 410);

    EXPECT_EQ(signedIn.get("/api/v1/workspace").status, 401);
    EXPECT_EQ(server->client()
                  .post("/api/v1/auth/sign-in",
                        json::object{{"email", "semyon@example.com"}, {"password", "old-password"}})
                  .status,
              401);
    server->client().signIn("semyon@example.com", "new-password-1");
}

TEST_P(PasswordResetTest, TokenExpiresAfterAnHourAndANewerOneRevokesTheOlder) {
    ASSERT_EQ(request("semyon@example.com").status, 200);
    const std::string older = tokenFromMail(server->mails(), "semyon@example.com");
    ASSERT_EQ(request("semyon@example.com").status, 200);
    const std::string newer = tokenFromMail(server->mails(), "semyon@example.com");
    ASSERT_NE(older, newer);
    // No time has passed on purpose here: the older token is refused because a newer one was
    // issued, not because of its age.
    EXPECT_EQ(submit(older, "new-password-1", "new-password-1").status, 410);

    // The boundary is exact: after 3599 seconds the form still opens, and one second more makes
    // 3600, at which the token is already refused.
    server->clock().advance(3599);
    EXPECT_EQ(server->client().get("/reset-password?token=" + newer).status, 200);
    server->clock().advance(1);
    EXPECT_EQ(submit(newer, "new-password-1", "new-password-1").status, 410);
    // Neither refused submission may have changed the password.
    server->client().signIn("semyon@example.com", "old-password");
}

// The refusal after too many failed sign-ins offers the reset as the way out; it must be one.
TEST_P(PasswordResetTest, ResetLiftsTheSignInLock) {
    ApiClient client = server->client();
    const auto signIn = [&](const std::string& password) {
        return client
            .post("/api/v1/auth/sign-in",
                  json::object{{"email", "semyon@example.com"}, {"password", password}})
            .status;
    };
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(signIn("wrong-password"), 401);
    // The eleventh attempt carries the right password and is still refused, so the lock is not
    // lifted by guessing correctly.
    ASSERT_EQ(signIn("old-password"), 429);
    ASSERT_EQ(request("semyon@example.com").status, 200);
    const std::string token = tokenFromMail(server->mails(), "semyon@example.com");
    ASSERT_EQ(submit(token, "new-password-1", "new-password-1").status, 200);
    // The clock is not advanced between the lock and this sign-in, so it is the reset that lifts
    // the lock, not the end of a waiting period.
    EXPECT_EQ(signIn("new-password-1"), 200);
}

TEST_P(PasswordResetTest, MailsPerAddressAreLimited) {
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(request("semyon@example.com").status, 200);
    // All eight requests were answered 200 but five mails went out: the limit is silent towards
    // the caller.
    EXPECT_EQ(server->mails().size(), 5u);
    server->clock().advance(3601);
    ASSERT_EQ(request("semyon@example.com").status, 200);
    EXPECT_EQ(server->mails().size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Backends, PasswordResetTest, kBackends, backendName);

} // namespace
} // namespace veldorn::server::testing
