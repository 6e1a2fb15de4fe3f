#include "transport_message.h"

namespace veldorn {

QString transportMessage(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return QStringLiteral(
            "Нет соединения с сервером. Проверьте подключение к интернету и попробуйте ещё раз.");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return QStringLiteral("Сервер не ответил вовремя. Попробуйте ещё раз.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Не удалось установить защищённое соединение с сервером.");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Запрос прерван.");
    default:
        return QStringLiteral("Ошибка связи с сервером. Попробуйте ещё раз.");
    }
}

} // namespace veldorn
