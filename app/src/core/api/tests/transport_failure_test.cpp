// Failures below HTTP reach the caller as TransportError with Qt's description, never as ApiException.
#include "api_test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <qcoro/qcoronetworkreply.h>

namespace veldorn::testing {
namespace {

// What Qt itself says about a GET of `url`.
QString qtDescriptionOf(const QUrl& url) {
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QString description = reply->errorString();
    delete reply;
    return description;
}

TEST(CrmApiTransport, RefusedConnectionRaisesTransportErrorWithQtsDescription) {
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    const QString expected = qtDescriptionOf(QUrl(base + QStringLiteral("/api/team")));
    ASSERT_FALSE(expected.isEmpty());
    CrmApi api(base);
    const auto outcome = run(api.loadTeam());
    const std::optional<TransportError> failure = outcome.failure<TransportError>();
    ASSERT_TRUE(failure.has_value()) << describe(outcome);
    EXPECT_EQ(failure->description(), expected);
    EXPECT_FALSE(outcome.failure<ApiException>().has_value());
}

TEST(CrmApiTransport, UnknownHostRaisesTransportError) {
    CrmApi api(QStringLiteral("http://no-such-host.invalid"));
    const auto outcome = run(api.signIn(QStringLiteral("a@b.ru"), QStringLiteral("x")));
    EXPECT_TRUE(outcome.failure<TransportError>().has_value()) << describe(outcome);
}

TEST(CrmApiTransport, BrokenExchangesRaiseTransportError) {
    const struct {
        const char* name;
        ScriptedReply::Ending ending;
        int status;
    } cases[] = {
        {"closed without an answer", ScriptedReply::Ending::CloseWithoutAnswer, 200},
        {"success body cut short", ScriptedReply::Ending::CutBody, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApiTestServer server;
        CrmApi api(server.url());
        ScriptedReply answer;
        answer.status = c.status;
        answer.body = R"({"message":"a body long enough to be cut in half"})";
        answer.ending = c.ending;
        // Qt may resend a request whose connection closed before any answer; every try fails alike.
        for (int i = 0; i < 3; ++i)
            server.expectNext(answer);
        const auto outcome = run(api.loadTeam());
        const std::optional<TransportError> failure = outcome.failure<TransportError>();
        ASSERT_TRUE(failure.has_value()) << describe(outcome);
        EXPECT_FALSE(failure->description().isEmpty());
    }
}

} // namespace
} // namespace veldorn::testing
