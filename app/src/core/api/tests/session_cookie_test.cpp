// The session cookie: caught from "set-cookie" by sign-in and registration only, replayed on the
// session calls, forgotten by sign-out whatever happens.
#include "api_test_support.h"

#include <functional>

namespace veldorn::testing {
namespace {

TEST_F(CrmApiTest, SignInKeepsTheNameValuePairOfSetCookie) {
    const struct {
        const char* name;
        HeaderPairs setCookie;
        const char* kept;
    } cases[] = {
        {"attributes dropped",
         {{"Set-Cookie", "sid=abc; Path=/; HttpOnly; Expires=Wed, 21 Oct 2026 07:28:00 GMT"}},
         "sid=abc"},
        {"no attributes", {{"Set-Cookie", "sid=abc"}}, "sid=abc"},
        {"equals sign in the value", {{"set-cookie", "sid=a=b==; Secure"}}, "sid=a=b=="},
        {"empty value ignored", {{"Set-Cookie", ""}}, "old=1"},
        {"no header: previous kept", {}, "old=1"},
        {"several cookies: the first pair",
         {{"Set-Cookie", "a=1; Path=/"}, {"Set-Cookie", "b=2; Path=/"}},
         "a=1"},
        {"several cookies without attributes", {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}, "a=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        holdCookie("old=1; Path=/");
        ScriptedReply answer;
        answer.headers = c.setCookie;
        server.expectNext(answer);
        ASSERT_FALSE(run(api.signIn(QStringLiteral("a@b.ru"), QStringLiteral("x"))).error);
        EXPECT_EQ(api.cookie(), QString::fromUtf8(c.kept));
        // Replayed as is on the next session call.
        ASSERT_FALSE(run(api.loadTeam()).error);
        EXPECT_EQ(server.lastRequest().header("cookie"), QByteArray(c.kept));
    }
}

using Call = std::function<QCoro::Task<void>(CrmApi&)>;

// Only a successful sign-in or registration replaces the cookie.
TEST_F(CrmApiTest, OnlySuccessfulAccountCallsCatchTheCookie) {
    const struct {
        const char* name;
        Call call;
        int status;
        bool catches;
    } cases[] = {
        {"signIn", [](CrmApi& a) -> QCoro::Task<void> { co_await a.signIn({}, {}); }, 200, true},
        {"signUp", [](CrmApi& a) -> QCoro::Task<void> { co_await a.signUp({}, {}, {}); }, 201, true},
        {"failed signIn", [](CrmApi& a) -> QCoro::Task<void> { co_await a.signIn({}, {}); }, 401, false},
        {"failed signUp", [](CrmApi& a) -> QCoro::Task<void> { co_await a.signUp({}, {}, {}); }, 409, false},
        {"requestPasswordReset", [](CrmApi& a) -> QCoro::Task<void> { co_await a.requestPasswordReset({}); },
         200, false},
        {"loadTeam", [](CrmApi& a) -> QCoro::Task<void> { (void)co_await a.loadTeam(); }, 200, false},
        {"loadWorkspace", [](CrmApi& a) -> QCoro::Task<void> { (void)co_await a.loadWorkspace(); }, 200,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        holdCookie("old=1");
        ScriptedReply answer;
        answer.status = c.status;
        answer.headers = {{"Set-Cookie", "new=2; Path=/"}};
        if (std::string_view(c.name) == "loadWorkspace")
            answer.body = validWorkspaceAnswer();
        server.expectNext(answer);
        const auto outcome = run(c.call(api));
        EXPECT_EQ(outcome.error == nullptr, c.status < 300) << describe(outcome);
        EXPECT_EQ(api.cookie(), c.catches ? QStringLiteral("new=2") : QStringLiteral("old=1"));
    }
}

TEST_F(CrmApiTest, NoCookieBeforeSignIn) {
    EXPECT_EQ(api.cookie(), std::nullopt);
    ASSERT_FALSE(run(api.loadTeam()).error);
    EXPECT_EQ(server.lastRequest().header("cookie"), std::nullopt);
}

TEST_F(CrmApiTest, SignOutForgetsTheCookieWhateverTheAnswer) {
    const struct {
        int status;
        QByteArray body;
    } cases[] = {
        {200, "{}"}, {204, ""}, {401, R"({"message":"Сессия истекла"})"}, {500, "<html>oops</html>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        holdCookie("sid=abc");
        ScriptedReply answer;
        answer.status = c.status;
        answer.body = c.body;
        server.expectNext(answer);
        const auto outcome = run(api.signOut());
        EXPECT_FALSE(outcome.error) << describe(outcome);
        EXPECT_EQ(server.lastRequest().header("cookie"), QByteArray("sid=abc"));
        EXPECT_EQ(api.cookie(), std::nullopt);
        ASSERT_FALSE(run(api.loadTeam()).error);
        EXPECT_EQ(server.lastRequest().header("cookie"), std::nullopt);
    }
}

TEST_F(CrmApiTest, SignOutForgetsTheCookieWhenTheServerIsUnreachable) {
    holdCookie("sid=abc");
    server.stopListening();
    const auto outcome = run(api.signOut());
    const std::optional<TransportError> failure = outcome.failure<TransportError>();
    ASSERT_TRUE(failure.has_value()) << describe(outcome);
    EXPECT_FALSE(failure->description().isEmpty());
    EXPECT_EQ(api.cookie(), std::nullopt);
}

} // namespace
} // namespace veldorn::testing
