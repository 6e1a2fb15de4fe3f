// How failed answers are judged: the status range, the message drawn from the body, each call's
// fallback, and the body's charset.
#include "api_test_support.h"
#include "veldorn/domain/format_error.h"

#include <functional>

namespace veldorn::testing {
namespace {

const QString kTeamFallback = QStringLiteral("Не удалось загрузить команду");

struct ErrorBodyCase {
    const char* name;
    int status;
    QByteArray contentType;
    QByteArray body;
    QString message;
};

TEST_F(CrmApiTest, FailedAnswerGivesTheBodysMessageOrTheFallback) {
    // The UTF-8 bytes of the message, each read as one Latin-1 character.
    const QString latin1Reading = QString::fromLatin1(QByteArray("Ошибка"));
    const ErrorBodyCase cases[] = {
        {"message text", 422, "application/json", R"({"message":"Неверные данные"})",
         QStringLiteral("Неверные данные")},
        {"empty message", 400, "application/json", R"({"message":""})", QString()},
        {"message beats error", 400, "application/json", R"({"error":"второе","message":"первое"})",
         QStringLiteral("первое")},
        {"error text", 409, "application/json", R"({"error":"Конфликт версий"})",
         QStringLiteral("Конфликт версий")},
        {"error object", 403, "application/json", R"({"error":{"message":"Доступ запрещён","code":7}})",
         QStringLiteral("Доступ запрещён")},
        {"null message, error text", 400, "application/json", R"({"message":null,"error":"Из error"})",
         QStringLiteral("Из error")},
        {"number message is not passed over", 400, "application/json", R"({"message":42,"error":"Из error"})",
         kTeamFallback},
        {"object message", 400, "application/json", R"({"message":{"text":"x"}})", kTeamFallback},
        {"error object without message", 400, "application/json", R"({"error":{"code":1}})", kTeamFallback},
        {"error object with null message", 400, "application/json", R"({"error":{"message":null}})",
         kTeamFallback},
        {"error object with number message", 400, "application/json", R"({"error":{"message":5}})",
         kTeamFallback},
        {"number error", 400, "application/json", R"({"error":5})", kTeamFallback},
        {"no members", 404, "application/json", R"({"detail":"nope"})", kTeamFallback},
        {"list", 400, "application/json", R"([{"message":"в списке"}])", kTeamFallback},
        {"bare text", 400, "application/json", R"("просто текст")", kTeamFallback},
        {"html", 502, "text/html", "<html><body><h1>502 Bad Gateway</h1></body></html>", kTeamFallback},
        {"empty body", 500, "application/json", "", kTeamFallback},
        {"cut JSON", 500, "application/json", R"({"message":"обрыв)", kTeamFallback},
        {"windows-1251 declared", 400, "application/json; charset=windows-1251",
         "{\"message\":\"\xcf\xf0\xe8\xe2\xe5\xf2\"}", QStringLiteral("Привет")},
        {"koi8-r declared, quoted", 400, "application/json; charset=\"KOI8-R\"",
         "{\"message\":\"\xf0\xd2\xc9\xd7\xc5\xd4\"}", QStringLiteral("Привет")},
        {"windows-1251 bytes read as UTF-8", 400, "application/json",
         "{\"message\":\"\xcf\xf0\xe8\xe2\xe5\xf2\"}", kTeamFallback},
        {"utf-8 declared", 400, "application/json;charset=UTF-8", R"({"message":"Ошибка"})",
         QStringLiteral("Ошибка")},
        {"no charset, not JSON type: Latin-1", 400, "text/plain", R"({"message":"Ошибка"})", latin1Reading},
        {"no content type: Latin-1", 400, "", "{\"message\":\"caf\xe9\"}", QStringLiteral("café")},
        {"unknown charset: Latin-1", 400, "application/json; charset=x-no-such-charset",
         "{\"message\":\"caf\xe9\"}", QStringLiteral("café")},
    };
    for (const ErrorBodyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReply answer;
        answer.status = c.status;
        answer.contentType = c.contentType;
        answer.body = c.body;
        server.expectNext(answer);
        expectApiFailure(run(api.loadTeam()), c.message, c.status);
    }
}

TEST_F(CrmApiTest, SuccessBodyIsReadInItsDeclaredCharset) {
    ScriptedReply answer;
    answer.contentType = "application/json; charset=windows-1251";
    answer.body = "{\"name\":\"\xca\xee\xec\xe0\xed\xe4\xe0\"}";
    server.expectNext(answer);
    const auto outcome = run(api.loadTeam());
    ASSERT_TRUE(outcome.value.has_value()) << describe(outcome);
    EXPECT_EQ(outcome.value->at("name").as_string(), "Команда");
}

TEST_F(CrmApiTest, OnlyStatusesFrom200To299Succeed) {
    const struct {
        int status;
        bool succeeds;
    } cases[] = {{200, true},  {201, true},  {299, true},  {300, false}, {302, false},
                 {399, false}, {400, false}, {401, false}, {404, false}, {503, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ScriptedReply answer;
        answer.status = c.status;
        answer.body = R"({"members":[]})";
        // A redirect is judged, never followed.
        answer.headers = {{"Location", "/api/elsewhere"}};
        server.expectNext(answer);
        const qsizetype before = server.requests().size();
        const auto outcome = run(api.loadTeam());
        EXPECT_EQ(server.requests().size(), before + 1);
        if (c.succeeds) {
            ASSERT_TRUE(outcome.value.has_value()) << describe(outcome);
            EXPECT_TRUE(outcome.value->contains("members"));
        } else {
            expectApiFailure(outcome, kTeamFallback, c.status);
        }
    }
}

using Call = std::function<QCoro::Task<void>(CrmApi&)>;

TEST_F(CrmApiTest, EachCallHasItsOwnFallbackMessage) {
    const auto snapshot = std::make_shared<const json::object>();
    const struct {
        const char* name;
        Call call;
        const char* fallback;
    } cases[] = {
        {"signIn", [](CrmApi& a) -> QCoro::Task<void> { co_await a.signIn({}, {}); }, "Не удалось войти"},
        {"signUp", [](CrmApi& a) -> QCoro::Task<void> { co_await a.signUp({}, {}, {}); },
         "Не удалось создать аккаунт"},
        {"requestPasswordReset", [](CrmApi& a) -> QCoro::Task<void> { co_await a.requestPasswordReset({}); },
         "Не удалось отправить письмо для восстановления"},
        {"loadWorkspace", [](CrmApi& a) -> QCoro::Task<void> { (void)co_await a.loadWorkspace(); },
         "Не удалось загрузить заказы"},
        {"saveWorkspace",
         [snapshot](CrmApi& a) -> QCoro::Task<void> { (void)co_await a.saveWorkspace(snapshot, 1); },
         "Не удалось сохранить изменения"},
        {"loadAppointments", [](CrmApi& a) -> QCoro::Task<void> { (void)co_await a.loadAppointments(); },
         "Не удалось загрузить онлайн-записи"},
        {"markAppointmentsRead", [](CrmApi& a) -> QCoro::Task<void> { co_await a.markAppointmentsRead(); },
         "Не удалось отметить записи"},
        {"updateAppointment",
         [](CrmApi& a) -> QCoro::Task<void> { co_await a.updateAppointment(QStringLiteral("1"), {}); },
         "Не удалось обновить онлайн-запись"},
        {"loadTeam", [](CrmApi& a) -> QCoro::Task<void> { (void)co_await a.loadTeam(); },
         "Не удалось загрузить команду"},
        {"inviteTeamMember", [](CrmApi& a) -> QCoro::Task<void> { co_await a.inviteTeamMember({}, {}); },
         "Не удалось отправить приглашение"},
        {"updateTeamMember",
         [](CrmApi& a) -> QCoro::Task<void> { (void)co_await a.updateTeamMember(QStringLiteral("1"), {}); },
         "Не удалось обновить сотрудника"},
        {"revokeTeamInvitation",
         [](CrmApi& a) -> QCoro::Task<void> { co_await a.revokeTeamInvitation(QStringLiteral("1")); },
         "Не удалось отозвать приглашение"},
        {"createLocation", [](CrmApi& a) -> QCoro::Task<void> { co_await a.createLocation({}, {}, {}, {}); },
         "Не удалось создать филиал"},
        {"updateLocation",
         [](CrmApi& a) -> QCoro::Task<void> { co_await a.updateLocation(QStringLiteral("1"), {}); },
         "Не удалось обновить филиал"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReply answer;
        answer.status = 500;
        answer.contentType = "text/html; charset=utf-8";
        answer.body = "<html>Internal Server Error</html>";
        server.expectNext(answer);
        expectApiFailure(run(c.call(api)), QString::fromUtf8(c.fallback), 500);
    }
}

TEST(ApiErrorText, ShowsEachFailureKindAsAUserSeesIt) {
    EXPECT_EQ(errorText(ApiException(QStringLiteral("Неверный пароль"), 401)),
              QStringLiteral("Неверный пароль"));
    EXPECT_EQ(errorText(ApiException(QString())), QString());
    EXPECT_EQ(errorText(TransportError(QStringLiteral("Нет соединения с сервером"))),
              QStringLiteral("Нет соединения с сервером"));
    EXPECT_EQ(errorText(FormatError("id must be a non-empty string")),
              QStringLiteral("Ошибка формата данных: id must be a non-empty string"));
    EXPECT_EQ(errorText(JsonSyntaxError("Invalid JSON: syntax error")),
              QStringLiteral("Ошибка разбора JSON: Invalid JSON: syntax error"));
    EXPECT_EQ(errorText(std::runtime_error("Диск переполнен")), QStringLiteral("Диск переполнен"));
    // The text form of ApiException is its message alone, in UTF-8.
    EXPECT_STREQ(ApiException(QStringLiteral("Сессия истекла"), 401).what(), "Сессия истекла");
    EXPECT_STREQ(TransportError(QStringLiteral("Запрос прерван.")).what(), "Запрос прерван.");
}

} // namespace
} // namespace veldorn::testing
