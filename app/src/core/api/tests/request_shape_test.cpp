// What each call puts on the wire: method, address, headers in order, body bytes.
#include "api_test_support.h"

#include <functional>

namespace veldorn::testing {
namespace {

using Call = std::function<QCoro::Task<void>(CrmApi&)>;

struct WireCase {
    const char* name;
    Call call;
    ScriptedReply answer; // a success the call accepts
    QByteArray method;
    QByteArray target;
    QByteArray body; // exact bytes; empty for calls without a body
    HeaderPairs headers;
};

json::object objectOf(const char* text) {
    return parseJson(text).as_object();
}

const HeaderPairs kAccountHeaders = {{"accept", "application/json"}, {"content-type", "application/json"}};
const HeaderPairs kSessionHeaders = {{"accept", "application/json"}, {"cookie", "sid=abc123"}};
const HeaderPairs kSessionJsonHeaders = {
    {"accept", "application/json"}, {"content-type", "application/json"}, {"cookie", "sid=abc123"}};

ScriptedReply answerWith(QByteArray body) {
    ScriptedReply answer;
    answer.body = std::move(body);
    return answer;
}

TEST(CrmApiAddress, OneTrailingSlashIsRemoved) {
    const struct {
        const char* given;
        const char* kept;
    } cases[] = {
        {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
        {"http://127.0.0.1:8787/", "http://127.0.0.1:8787"},
        {"http://127.0.0.1:8787//", "http://127.0.0.1:8787/"},
        {"https://crm.example.ru/backend/", "https://crm.example.ru/backend"},
    };
    for (const auto& c : cases) {
        const CrmApi api(QString::fromUtf8(c.given));
        EXPECT_EQ(api.baseUrl(), QString::fromUtf8(c.kept)) << c.given;
    }
}

// Every call against a base address written with a trailing "/", while a session cookie is held:
// the account calls must not carry it, every other call must.
TEST(CrmApiWire, EveryCallSendsItsMethodAddressHeadersAndBody) {
    ApiTestServer server;
    const QString base = server.url();
    CrmApi api(base + QStringLiteral("/"));

    ScriptedReply signInAnswer;
    signInAnswer.headers = {{"Set-Cookie", "sid=abc123; Path=/; HttpOnly"}};
    server.expectNext(signInAnswer);
    ASSERT_FALSE(run(api.signIn(QStringLiteral("a@b.ru"), QStringLiteral("x"))).error);
    ASSERT_EQ(api.cookie(), QStringLiteral("sid=abc123"));

    const auto snapshot = std::make_shared<const json::object>(
        objectOf(R"({"orders":[],"zeta":{"b":1,"a":[true,null,"x"]},"alpha":"Жёлтый"})"));

    const WireCase cases[] = {
        {"signIn",
         [](CrmApi& a) -> QCoro::Task<void> {
             co_await a.signIn(QStringLiteral(" anna@example.ru \t"), QStringLiteral(" secret "));
         },
         {},
         "POST",
         "/api/v1/auth/sign-in",
         R"({"email":"anna@example.ru","password":" secret ","rememberMe":true})",
         kAccountHeaders},
        {"signUp",
         [](CrmApi& a) -> QCoro::Task<void> {
             co_await a.signUp(QStringLiteral("\tanna@example.ru "), QStringLiteral("  Анна Петрова "),
                               QStringLiteral("p@ss "));
         },
         {},
         "POST",
         "/api/v1/auth/sign-up",
         R"({"name":"Анна Петрова","email":"anna@example.ru","password":"p@ss "})",
         kAccountHeaders},
        {"requestPasswordReset",
         [](CrmApi& a) -> QCoro::Task<void> {
             co_await a.requestPasswordReset(QStringLiteral("  anna@example.ru "));
         },
         {},
         "POST",
         "/api/auth/request-password-reset",
         R"({"email":"anna@example.ru","redirectTo":")" + base.toUtf8() + R"(/reset-password"})",
         kAccountHeaders},
        {"loadWorkspace", [](CrmApi& a) -> QCoro::Task<void> { (void)co_await a.loadWorkspace(); },
         answerWith(validWorkspaceAnswer()), "GET", "/api/v1/workspace", "", kSessionHeaders},
        {"saveWorkspace",
         [snapshot](CrmApi& a) -> QCoro::Task<void> { (void)co_await a.saveWorkspace(snapshot, 7); },
         answerWith(R"({"version":8})"), "PUT", "/api/v1/workspace",
         R"({"snapshot":{"orders":[],"zeta":{"b":1,"a":[true,null,"x"]},"alpha":"Жёлтый"},"version":7})",
         kSessionJsonHeaders},
        {"loadAppointments", [](CrmApi& a) -> QCoro::Task<void> { (void)co_await a.loadAppointments(); },
         answerWith(R"({"appointments":[]})"), "GET", "/api/appointments", "", kSessionHeaders},
        {"markAppointmentsRead",
         [](CrmApi& a) -> QCoro::Task<void> { co_await a.markAppointmentsRead(); },
         {},
         "PATCH",
         "/api/appointments",
         R"({"markAllRead":true})",
         kSessionJsonHeaders},
        {"updateAppointment",
         [](CrmApi& a) -> QCoro::Task<void> {
             co_await a.updateAppointment(QStringLiteral("appt-1"), QStringLiteral("confirmed"));
         },
         {},
         "PATCH",
         "/api/appointments/appt-1",
         R"({"status":"confirmed","isRead":true})",
         kSessionJsonHeaders},
        {"loadTeam",
         [](CrmApi& a) -> QCoro::Task<void> { (void)co_await a.loadTeam(); },
         {},
         "GET",
         "/api/team",
         "",
         kSessionHeaders},
        {"inviteTeamMember",
         [](CrmApi& a) -> QCoro::Task<void> {
             co_await a.inviteTeamMember(QStringLiteral("  ivan@example.ru "), QStringLiteral(" manager"));
         },
         {},
         "POST",
         "/api/team/invitations",
         R"({"email":"ivan@example.ru","role":" manager"})",
         kSessionJsonHeaders},
        {"updateTeamMember",
         [](CrmApi& a) -> QCoro::Task<void> {
             (void)co_await a.updateTeamMember(QStringLiteral("member-7"),
                                               objectOf(R"({"role":"admin","active":false})"));
         },
         {},
         "PATCH",
         "/api/team/members/member-7",
         R"({"role":"admin","active":false})",
         kSessionJsonHeaders},
        {"createLocation",
         [](CrmApi& a) -> QCoro::Task<void> {
             co_await a.createLocation(QStringLiteral(" Центр "), QStringLiteral(" ул. Ленина, 1 "),
                                       QString(), QStringLiteral(" 10:00–20:00 "));
         },
         {},
         "POST",
         "/api/team/locations",
         R"({"name":"Центр","address":"ул. Ленина, 1","phone":"","workHours":"10:00–20:00"})",
         kSessionJsonHeaders},
        {"revokeTeamInvitation",
         [](CrmApi& a) -> QCoro::Task<void> { co_await a.revokeTeamInvitation(QStringLiteral("invitation-3")); },
         {},
         "DELETE",
         "/api/team/invitations/invitation-3",
         "",
         kSessionHeaders},
        {"updateLocation",
         [](CrmApi& a) -> QCoro::Task<void> {
             co_await a.updateLocation(QStringLiteral("loc-2"),
                                       objectOf(R"({"workHours":"9-18","name":"Север"})"));
         },
         {},
         "PATCH",
         "/api/team/locations/loc-2",
         R"({"workHours":"9-18","name":"Север"})",
         kSessionJsonHeaders},
        // Last: it forgets the cookie.
        {"signOut",
         [](CrmApi& a) -> QCoro::Task<void> { co_await a.signOut(); },
         {},
         "POST",
         "/api/v1/auth/sign-out",
         "",
         kSessionHeaders},
    };

    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.expectNext(c.answer);
        const auto outcome = run(c.call(api));
        ASSERT_FALSE(outcome.error) << describe(outcome);
        const RecordedRequest& request = server.lastRequest();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.body, c.body);
        EXPECT_EQ(request.headersAmong({"accept", "content-type", "cookie"}), c.headers);
        // Qt must not add a cookie of its own nor a second copy of ours.
        EXPECT_FALSE(request.header("cookie2").has_value());
        if (c.body.isEmpty()) {
            EXPECT_EQ(request.header("content-length").value_or("0"), "0");
        }
    }
    EXPECT_EQ(server.requests().size(), qsizetype(std::size(cases)) + 1);
}

// An identifier placed in a path stays one segment whatever it holds.
TEST(CrmApiWire, PathIdentifiersArePercentEncoded) {
    const struct {
        const char* id;
        const char* segment;
    } cases[] = {
        {"a/b c", "a%2Fb%20c"},     {"Запись №5", "%D0%97%D0%B0%D0%BF%D0%B8%D1%81%D1%8C%20%E2%84%965"},
        {"-_.!~*'()", "-_.!~*'()"}, {"?#%&=+:@;,$[]", "%3F%23%25%26%3D%2B%3A%40%3B%2C%24%5B%5D"},
        {"a%2Fb", "a%252Fb"},       {"😀\\\"<>", "%F0%9F%98%80%5C%22%3C%3E"},
    };
    ApiTestServer server;
    CrmApi api(server.url());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromUtf8(c.id);
        const QByteArray segment(c.segment);

        ASSERT_FALSE(run(api.updateAppointment(id, QStringLiteral("done"))).error);
        EXPECT_EQ(server.lastRequest().target, "/api/appointments/" + segment);
        ASSERT_FALSE(run(api.updateTeamMember(id, {})).error);
        EXPECT_EQ(server.lastRequest().target, "/api/team/members/" + segment);
        ASSERT_FALSE(run(api.updateLocation(id, {})).error);
        EXPECT_EQ(server.lastRequest().target, "/api/team/locations/" + segment);
    }
}

} // namespace
} // namespace veldorn::testing
