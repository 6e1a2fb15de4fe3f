#pragma once

#include "api_exception.h"
#include "crm_api.h"
#include "scripted_http_server.h"
#include "task_runner.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}

namespace veldorn::testing {

// How a call ended, for failure messages.
template <typename T> std::string describe(const Outcome<T>& outcome) {
    if (!outcome.error)
        return "the call succeeded";
    try {
        std::rethrow_exception(outcome.error);
    } catch (const std::exception& error) {
        return "the call raised " + std::string(typeid(error).name()) + ": " + errorText(error).toStdString();
    } catch (...) {
        return "the call raised a non-standard exception";
    }
}

template <typename T>
void expectApiFailure(const Outcome<T>& outcome, const QString& message, std::optional<int> status) {
    const std::optional<ApiException> failure = outcome.template failure<ApiException>();
    ASSERT_TRUE(failure.has_value()) << describe(outcome);
    EXPECT_EQ(failure->message(), message);
    EXPECT_EQ(failure->statusCode(), status);
}

// The API tests' server: a request with nothing scripted gets 200 "{}", which every call accepts.
class ApiTestServer : public ScriptedHttpServer {
public:
    ApiTestServer() { answerUnexpectedWith({}); }
};

inline const QString kInvalidData = QStringLiteral("Сервер вернул некорректные данные");

// A client talking to a scripted server on loopback.
class CrmApiTest : public ::testing::Test {
protected:
    ApiTestServer server;
    CrmApi api{server.url()};

    // Signs in with an answer that sets `setCookie`; the client then holds its name=value part.
    void holdCookie(const QByteArray& setCookie) {
        ScriptedReply answer;
        answer.headers = {{"Set-Cookie", setCookie}};
        server.expectNext(answer);
        const auto outcome = run(api.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("secret")));
        ASSERT_FALSE(outcome.error) << describe(outcome);
    }
};

// A workspace answer that passes every record rule: one order, a named organisation.
inline QByteArray validWorkspaceAnswer() {
    return R"({"snapshot":{"organizationProfile":{"name":" Мастерская "},"customKey":[1,2],"orders":[)"
           R"({"id":"order-1","number":1,"status":"new","client":{"name":"Анна","phone":"+7 900 000-00-00"},)"
           R"("device":"iPhone 12","malfunction":"Разбит экран","createdAt":"2025-03-05T09:41:07.123Z",)"
           R"("updatedAt":"2025-03-05T09:41:07.123Z","deadlineAt":null,"storageCapacity":"",)"
           R"("serialNumber":"","manager":"","technician":"","location":"","items":[],)"
           R"("agreedAmountKopecks":150000,"paidKopecks":0}]},"version":3,"readOnly":false})";
}

} // namespace veldorn::testing
