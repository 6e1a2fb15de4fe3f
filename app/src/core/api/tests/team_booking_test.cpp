// Appointments and team answers, overlapping calls.
#include "api_test_support.h"

namespace veldorn::testing {
namespace {

const QString kAppointmentsFallback = QStringLiteral("Не удалось загрузить онлайн-записи");

TEST_F(CrmApiTest, AppointmentsMustBeAListOfObjects) {
    const struct {
        const char* name;
        int status;
        QByteArray body;
        std::vector<std::string> ids; // when the call succeeds
        QString message = {};
        std::optional<int> statusCode = {};
    } cases[] = {
        {"empty list", 200, R"({"appointments":[]})", {}},
        {"in server order",
         200,
         R"({"total":2,"appointments":[{"id":"b","status":"new"},{"id":"a"}]})",
         {"b", "a"}},
        {"null", 200, R"({"appointments":null})", {}, kInvalidData},
        {"missing", 200, R"({"items":[]})", {}, kInvalidData},
        {"object instead of list", 200, R"({"appointments":{"id":"a"}})", {}, kInvalidData},
        {"one element not an object", 200, R"({"appointments":[{"id":"a"},"b"]})", {}, kInvalidData},
        {"list at the top", 200, R"([{"id":"a"}])", {}, kInvalidData},
        {"not JSON", 200, "<html></html>", {}, kInvalidData},
        {"empty body", 200, "", {}, kInvalidData},
        {"failed", 503, R"({"error":{"message":"Обслуживание"}})", {}, QStringLiteral("Обслуживание"), 503},
        {"failed without message", 500, "", {}, kAppointmentsFallback, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReply answer;
        answer.status = c.status;
        answer.body = c.body;
        server.expectNext(answer);
        const auto outcome = run(api.loadAppointments());
        if (!c.message.isNull()) {
            expectApiFailure(outcome, c.message, c.statusCode);
            continue;
        }
        ASSERT_TRUE(outcome.value.has_value()) << describe(outcome);
        std::vector<std::string> ids;
        for (const json::object& appointment : *outcome.value)
            ids.emplace_back(appointment.at("id").as_string());
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(CrmApiTest, AppointmentsKeepEveryKeyOfEachElement) {
    ScriptedReply answer;
    answer.body = R"({"appointments":[{"id":"a","clientName":"Олег","isRead":false,"extra":{"x":[1]}}]})";
    server.expectNext(answer);
    const auto outcome = run(api.loadAppointments());
    ASSERT_TRUE(outcome.value.has_value()) << describe(outcome);
    ASSERT_EQ(outcome.value->size(), 1U);
    EXPECT_EQ(serializeJson(outcome.value->front()),
              R"({"id":"a","clientName":"Олег","isRead":false,"extra":{"x":[1]}})");
}

TEST_F(CrmApiTest, TeamMustBeAnObject) {
    const struct {
        const char* name;
        QByteArray body;
        bool succeeds;
    } cases[] = {
        {"object", R"({"members":[{"id":"m1"}],"locations":[]})", true},
        {"empty object", "{}", true},
        {"list", "[]", false},
        {"text", R"("team")", false},
        {"not JSON", "team", false},
        {"empty body", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReply answer;
        answer.body = c.body;
        server.expectNext(answer);
        const auto outcome = run(api.loadTeam());
        if (!c.succeeds) {
            expectApiFailure(outcome, kInvalidData, std::nullopt);
            continue;
        }
        ASSERT_TRUE(outcome.value.has_value()) << describe(outcome);
        EXPECT_EQ(serializeJson(*outcome.value), c.body.toStdString());
    }
}

// A member change that moved an address gives the address now waiting for its confirmation link;
// any other successful answer, whatever its body, gives none (the change has been made either way).
TEST_F(CrmApiTest, MemberUpdateGivesTheAddressWaitingForConfirmation) {
    const struct {
        const char* name;
        QByteArray body;
        std::optional<QString> waiting;
    } cases[] = {
        {"waiting", R"({"member":{},"emailChange":{"email":"новый@x.ru","expiresAt":"z"}})", "новый@x.ru"},
        {"no change", R"({"member":{}})", std::nullopt},
        {"address of wrong kind", R"({"emailChange":{"email":5}})", std::nullopt},
        {"change of wrong kind", R"({"emailChange":"x@y.ru"})", std::nullopt},
        {"not JSON", "ok", std::nullopt},
        {"empty body", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReply answer;
        answer.body = c.body;
        server.expectNext(answer);
        const auto outcome = run(api.updateTeamMember(QStringLiteral("m1"), {}));
        ASSERT_TRUE(outcome.value.has_value()) << describe(outcome);
        EXPECT_EQ(*outcome.value, c.waiting);
    }
}

// The page loads appointments and team side by side: both requests are out before either answer.
TEST_F(CrmApiTest, CallsOverlap) {
    server.holdUntil(2);
    ScriptedReply answer;
    answer.body = R"({"appointments":[{"id":"a1"}],"members":[]})";
    server.expectNext(answer);
    server.expectNext(answer);
    const auto [appointments, team] = runBoth(api.loadAppointments(), api.loadTeam());
    ASSERT_TRUE(appointments.value.has_value()) << describe(appointments);
    ASSERT_TRUE(team.value.has_value()) << describe(team);
    EXPECT_EQ(appointments.value->size(), 1U);
    EXPECT_TRUE(team.value->contains("members"));
    EXPECT_EQ(server.requests().size(), 2);
}

} // namespace
} // namespace veldorn::testing
