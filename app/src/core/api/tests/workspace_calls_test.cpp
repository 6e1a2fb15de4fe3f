// Loading and saving the workspace document.
#include "api_test_support.h"

namespace veldorn::testing {
namespace {

enum class Expect { Success, ApiError, JsonSyntax };

struct LoadCase {
    const char* name;
    int status;
    QByteArray body;
    Expect expect;
    QString message = {};               // for ApiError
    std::optional<int> statusCode = {}; // for ApiError
};

QByteArray replaced(QByteArray text, const QByteArray& from, const QByteArray& to) {
    return text.replace(from, to);
}

TEST_F(CrmApiTest, LoadWorkspaceParsesTheAnswerStrictly) {
    const QByteArray valid = validWorkspaceAnswer();
    const LoadCase cases[] = {
        {"valid", 200, valid, Expect::Success},
        {"readOnly missing", 200, replaced(valid, R"(,"readOnly":false)", ""), Expect::ApiError,
         kInvalidData},
        {"readOnly as text", 200, replaced(valid, R"("readOnly":false)", R"("readOnly":"false")"),
         Expect::ApiError, kInvalidData},
        {"version 0", 200, replaced(valid, R"("version":3)", R"("version":0)"), Expect::ApiError,
         kInvalidData},
        {"order without id", 200, replaced(valid, R"("id":"order-1",)", ""), Expect::ApiError, kInvalidData},
        {"snapshot missing", 200, R"({"version":3,"readOnly":false})", Expect::ApiError, kInvalidData},
        {"list", 200, "[]", Expect::ApiError, kInvalidData},
        {"null", 200, "null", Expect::ApiError, kInvalidData},
        {"not JSON", 200, "<html>portal login</html>", Expect::JsonSyntax},
        {"empty body", 200, "", Expect::JsonSyntax},
        {"session expired", 401, R"({"error":"Сессия истекла"})", Expect::ApiError,
         QStringLiteral("Сессия истекла"), 401},
        {"server failure", 500, "", Expect::ApiError, QStringLiteral("Не удалось загрузить заказы"), 500},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReply answer;
        answer.status = c.status;
        answer.body = c.body;
        server.expectNext(answer);
        const auto outcome = run(api.loadWorkspace());
        switch (c.expect) {
        case Expect::Success:
            ASSERT_TRUE(outcome.value.has_value()) << describe(outcome);
            break;
        case Expect::ApiError:
            expectApiFailure(outcome, c.message, c.statusCode);
            break;
        case Expect::JsonSyntax:
            EXPECT_TRUE(outcome.failure<JsonSyntaxError>().has_value()) << describe(outcome);
            break;
        }
    }
}

TEST_F(CrmApiTest, LoadedWorkspaceKeepsTheRecordsAndTheWholeDocument) {
    ScriptedReply answer;
    answer.body = validWorkspaceAnswer();
    server.expectNext(answer);
    const auto outcome = run(api.loadWorkspace());
    ASSERT_TRUE(outcome.value.has_value()) << describe(outcome);
    const Workspace& workspace = *outcome.value;
    EXPECT_EQ(workspace.version, 3);
    EXPECT_FALSE(workspace.readOnly);
    EXPECT_EQ(workspace.organizationName, "Мастерская");
    ASSERT_EQ(workspace.orders.size(), 1U);
    EXPECT_EQ(workspace.orders[0].clientName, "Анна");
    EXPECT_EQ(workspace.orders[0].amountKopecks, 150000);
    ASSERT_TRUE(workspace.snapshot());
    EXPECT_EQ(serializeJson(workspace.snapshot()->at("customKey")), "[1,2]");
}

struct SaveCase {
    const char* name;
    int status;
    QByteArray body;
    Expect expect;
    std::int64_t version = 0;           // for Success
    QString message = {};               // for ApiError
    std::optional<int> statusCode = {}; // for ApiError
};

TEST_F(CrmApiTest, SaveWorkspaceGivesTheNewVersionTruncated) {
    const SaveCase cases[] = {
        {"whole", 200, R"({"version":12})", Expect::Success, 12},
        {"fractional", 200, R"({"version":12.9})", Expect::Success, 12},
        {"written as 13.0", 200, R"({"version":13.0})", Expect::Success, 13},
        {"negative fraction toward zero", 200, R"({"version":-3.7})", Expect::Success, -3},
        {"zero passes unchecked", 200, R"({"version":0})", Expect::Success, 0},
        {"other members ignored", 200, R"({"saved":true,"version":14})", Expect::Success, 14},
        {"text", 200, R"({"version":"12"})", Expect::ApiError, 0, kInvalidData},
        {"null", 200, R"({"version":null})", Expect::ApiError, 0, kInvalidData},
        {"missing", 200, "{}", Expect::ApiError, 0, kInvalidData},
        {"beyond 64 bits", 200, R"({"version":1e300})", Expect::ApiError, 0, kInvalidData},
        {"bare number", 200, "12", Expect::ApiError, 0, kInvalidData},
        {"list", 200, R"([{"version":12}])", Expect::ApiError, 0, kInvalidData},
        {"not JSON", 200, "OK", Expect::JsonSyntax},
        {"stale version", 409, R"({"message":"Данные изменились, обновите страницу"})", Expect::ApiError, 0,
         QStringLiteral("Данные изменились, обновите страницу"), 409},
        {"read-only", 403, R"({"error":{"message":"Только чтение"}})", Expect::ApiError, 0,
         QStringLiteral("Только чтение"), 403},
    };
    const auto snapshot = std::make_shared<const json::object>(parseJson(R"({"orders":[]})").as_object());
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReply answer;
        answer.status = c.status;
        answer.body = c.body;
        server.expectNext(answer);
        const auto outcome = run(api.saveWorkspace(snapshot, 11));
        switch (c.expect) {
        case Expect::Success:
            ASSERT_TRUE(outcome.value.has_value()) << describe(outcome);
            EXPECT_EQ(*outcome.value, c.version);
            break;
        case Expect::ApiError:
            expectApiFailure(outcome, c.message, c.statusCode);
            break;
        case Expect::JsonSyntax:
            EXPECT_TRUE(outcome.failure<JsonSyntaxError>().has_value()) << describe(outcome);
            break;
        }
    }
}

// A large document goes out whole and byte for byte in its own key order.
TEST_F(CrmApiTest, SaveWorkspaceSendsALargeDocumentWhole) {
    json::object document;
    json::array orders;
    for (int i = 0; i < 20000; ++i)
        orders.emplace_back(json::object{{"id", "order-" + std::to_string(i)}, {"device", "Ноутбук Lenovo"}});
    document["orders"] = std::move(orders);
    document["alpha"] = "last";
    const std::string expected = R"({"snapshot":)" + serializeJson(document) + R"(,"version":5})";
    ASSERT_GT(expected.size(), 512U * 1024U);

    ScriptedReply answer;
    answer.body = R"({"version":6})";
    server.expectNext(answer);
    const auto outcome = run(api.saveWorkspace(std::make_shared<const json::object>(std::move(document)), 5));
    ASSERT_TRUE(outcome.value.has_value()) << describe(outcome);
    EXPECT_EQ(*outcome.value, 6);
    EXPECT_EQ(server.lastRequest().body.toStdString(), expected);
}

} // namespace
} // namespace veldorn::testing
