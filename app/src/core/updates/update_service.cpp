#include "update_service.h"

#include "release_selection.h"
#include "reply_events.h"
#include "signed_update_manifest.h"
#include "transport_message.h"
#include "update_exception.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace veldorn::updates {

UpdateService::UpdateService(const QString& backendBaseUrl, QObject* parent)
    : UpdateService(backendBaseUrl, UpdateServiceOptions{}, parent) {}

UpdateService::UpdateService(const QString& backendBaseUrl, UpdateServiceOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_updatesBase(updatesBaseUrl(backendBaseUrl)),
      m_network(new QNetworkAccessManager(this)) {}

UpdateService::~UpdateService() = default;

QUrl UpdateService::updatesBaseUrl(const QString& backendBaseUrl) {
    QString base = backendBaseUrl;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/api/v1/updates/"));
}

QCoro::Task<std::optional<AppRelease>> UpdateService::check() {
    if (!m_options.target)
        co_return std::nullopt;
    const UpdateTarget target = *m_options.target;
    const qint64 runningBuild = m_options.runningBuild;
    const QByteArray publicKey = m_options.publicKeyBase64;

    QNetworkRequest request(m_updatesBase.resolved(QUrl(QStringLiteral("manifest.json"))));
    request.setRawHeader("accept", "application/json");
    withoutCookies(request);
    const OwnedReply reply(m_network->get(request));
    while (reply && !reply->isFinished())
        co_await NextReplyEvent(reply.get());
    if (!reply)
        throw TransportError(QStringLiteral("Запрос прерван"));

    const std::optional<int> status = httpStatus(*reply);
    if (!status)
        throw TransportError(transportMessage(reply->error()));
    if (*status == 404 || *status == 503)
        co_return std::nullopt;
    if (*status != 200)
        throw UpdateException(QStringLiteral("Не удалось проверить обновления"));
    if (reply->error() != QNetworkReply::NoError)
        throw TransportError(transportMessage(reply->error()));

    const SignedUpdateManifest manifest = co_await SignedUpdateManifest::parse(reply->readAll(), publicKey);
    co_return selectRelease(manifest.releases(), target, runningBuild);
}

} // namespace veldorn::updates
