// Failures below HTTP reach the caller as TransportError with a short Russian message that says what
// to do, never as ApiException and never in Qt's own English words.
#include "api_test_support.h"
#include "transport_message.h"

#include <QNetworkReply>

namespace veldorn::testing {
namespace {

const QString kNoConnection =
    QStringLiteral("Нет соединения с сервером. Проверьте подключение к интернету и попробуйте ещё раз.");
const QString kTimedOut = QStringLiteral("Сервер не ответил вовремя. Попробуйте ещё раз.");
const QString kNoSecureConnection = QStringLiteral("Не удалось установить защищённое соединение с сервером.");
const QString kBrokenExchange = QStringLiteral("Ошибка связи с сервером. Попробуйте ещё раз.");

TEST(TransportMessage, EachNetworkErrorGetsAShortRussianMessage) {
    using E = QNetworkReply::NetworkError;
    const struct {
        E error;
        const QString& message;
    } cases[] = {
        {E::ConnectionRefusedError, kNoConnection},
        {E::HostNotFoundError, kNoConnection},
        {E::TemporaryNetworkFailureError, kNoConnection},
        {E::NetworkSessionFailedError, kNoConnection},
        {E::ProxyConnectionRefusedError, kNoConnection},
        {E::ProxyNotFoundError, kNoConnection},
        {E::TimeoutError, kTimedOut},
        {E::ProxyTimeoutError, kTimedOut},
        {E::SslHandshakeFailedError, kNoSecureConnection},
        {E::RemoteHostClosedError, kBrokenExchange},
        {E::UnknownNetworkError, kBrokenExchange},
        {E::ProtocolFailure, kBrokenExchange},
        {E::ProxyConnectionClosedError, kBrokenExchange},
        {E::ProtocolUnknownError, kBrokenExchange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.error));
        EXPECT_EQ(transportMessage(c.error), c.message);
    }
    EXPECT_EQ(transportMessage(E::OperationCanceledError), QStringLiteral("Запрос прерван."));
}

TEST(CrmApiTransport, RefusedConnectionRaisesTransportErrorInRussian) {
    CrmApi api(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    const auto outcome = run(api.loadTeam());
    const std::optional<TransportError> failure = outcome.failure<TransportError>();
    ASSERT_TRUE(failure.has_value()) << describe(outcome);
    EXPECT_EQ(failure->description(), kNoConnection);
    EXPECT_EQ(errorText(*failure), kNoConnection);
    EXPECT_FALSE(outcome.failure<ApiException>().has_value());
}

TEST(CrmApiTransport, UnknownHostRaisesTransportError) {
    CrmApi api(QStringLiteral("http://no-such-host.invalid"));
    const auto outcome = run(api.signIn(QStringLiteral("a@b.ru"), QStringLiteral("x")));
    const std::optional<TransportError> failure = outcome.failure<TransportError>();
    ASSERT_TRUE(failure.has_value()) << describe(outcome);
    EXPECT_EQ(failure->description(), kNoConnection);
}

TEST(CrmApiTransport, ConnectionClosedOnEveryTryRaisesTransportError) {
    ApiTestServer server;
    server.dropEveryConnection();
    CrmApi api(server.url());
    const auto outcome = run(api.loadTeam());
    const std::optional<TransportError> failure = outcome.failure<TransportError>();
    ASSERT_TRUE(failure.has_value()) << describe(outcome);
    EXPECT_EQ(failure->description(), kBrokenExchange);
}

} // namespace
} // namespace veldorn::testing
