// UpdateService::downloadAndOpen: the verified download and the hand-off to the host.
#include "file_digest.h"
#include "reply_events.h"
#include "transport_message.h"
#include "update_exception.h"
#include "update_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

namespace veldorn::updates {
namespace {

// The reply keeps at most this much unread; the network pauses until we catch up,
// so memory stays flat whatever the installer's size.
constexpr qint64 kReadBufferBytes = qint64(256) << 10;
constexpr qint64 kChunkBytes = qint64(64) << 10;

QString downloadFailed() {
    return QStringLiteral("Не удалось скачать обновление");
}

// The last path segment, decoded. Only a plain file name may become a path in our folder.
std::optional<QString> installerFileName(const QUrl& address) {
    const QString segment = address.path(QUrl::FullyEncoded).section(QLatin1Char('/'), -1);
    const QString name = QUrl::fromPercentEncoding(segment.toUtf8());
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(u'\0')))
        return std::nullopt;
    return name;
}

bool redirectPending(const QNetworkReply& reply, int status) {
    return status >= 300 && status < 400 && !reply.isFinished();
}

void stopTransfer(QNetworkReply& reply) {
    if (!reply.isFinished())
        reply.abort();
}

// Copies the body into the file as it arrives. Stops early once the body is longer than
// expected: the length check fails anyway, and an endless body must not fill the disk.
QCoro::Task<> receiveBody(const OwnedReply& reply, QFile& file, qint64 expectedBytes) {
    std::vector<char> buffer(static_cast<std::size_t>(kChunkBytes));
    qint64 written = 0;
    for (;;) {
        if (!reply)
            throw TransportError(QStringLiteral("Загрузка прервана"));
        const qint64 available = reply->bytesAvailable();
        if (available > 0) {
            const qint64 read = reply->read(buffer.data(), std::min(kChunkBytes, available));
            if (read < 0)
                throw TransportError(transportMessage(reply->error()));
            if (file.write(buffer.data(), read) != read)
                throw FileSystemError(QStringLiteral("Не удалось записать файл обновления: ") +
                                      file.errorString());
            written += read;
            if (written > expectedBytes) {
                stopTransfer(*reply);
                break;
            }
            continue;
        }
        if (reply->isFinished()) {
            if (reply->error() != QNetworkReply::NoError)
                throw TransportError(transportMessage(reply->error()));
            break;
        }
        co_await NextReplyEvent(reply.get());
    }
    if (!file.flush())
        throw FileSystemError(QStringLiteral("Не удалось записать файл обновления: ") + file.errorString());
    file.close();
}

} // namespace

QCoro::Task<> UpdateService::downloadAndOpen(AppRelease release) {
    const QUrl address = m_updatesBase.resolved(QUrl(release.url()));
    const std::optional<QString> name = installerFileName(address);
    if (!name)
        throw UpdateException(downloadFailed());
    const QString root = m_options.temporaryRoot.isEmpty() ? QDir::tempPath() : m_options.temporaryRoot;
    InstallerChannel& channel = InstallerChannel::named(m_options.channelName);

    QNetworkRequest request(address);
    withoutCookies(request);
    const OwnedReply reply(m_network->get(request));
    reply->setReadBufferSize(kReadBufferBytes);
    std::optional<int> status;
    for (;;) {
        if (!reply)
            throw TransportError(QStringLiteral("Загрузка прервана"));
        status = httpStatus(*reply);
        if ((status && !redirectPending(*reply, *status)) || reply->isFinished())
            break;
        co_await NextReplyEvent(reply.get());
    }
    if (!status)
        throw TransportError(transportMessage(reply->error()));
    if (*status != 200)
        throw UpdateException(downloadFailed()); // the reply's deletion drops the connection
    const QVariant statedLength = reply->header(QNetworkRequest::ContentLengthHeader);
    if (statedLength.isValid() && statedLength.toLongLong() != release.sizeBytes()) {
        stopTransfer(*reply);
        throw UpdateException(QStringLiteral("Размер обновления не совпадает"));
    }

    QTemporaryDir folder(root + QStringLiteral("/crm-update-XXXXXX"));
    if (!folder.isValid())
        throw FileSystemError(QStringLiteral("Не удалось создать папку для обновления: ") +
                              folder.errorString());
    folder.setAutoRemove(false); // the installer stays where the host can open it
    const QString partialPath = folder.path() + QLatin1Char('/') + *name + QStringLiteral(".part");
    const QString finalPath = folder.path() + QLatin1Char('/') + *name;

    QFile partial(partialPath);
    if (!partial.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw FileSystemError(QStringLiteral("Не удалось создать файл обновления: ") + partial.errorString());
    co_await receiveBody(reply, partial, release.sizeBytes());

    if (QFileInfo(partialPath).size() != release.sizeBytes()) {
        QFile::remove(partialPath);
        throw UpdateException(QStringLiteral("Обновление скачалось не полностью"));
    }
    const QString digest = co_await sha256FileHex(partialPath);
    if (digest != release.sha256()) {
        QFile::remove(partialPath);
        throw UpdateException(QStringLiteral("Контрольная сумма обновления не совпадает"));
    }
    if (!partial.rename(finalPath))
        throw FileSystemError(QStringLiteral("Не удалось сохранить файл обновления: ") +
                              partial.errorString());

    QVariantMap arguments;
    arguments.insert(QStringLiteral("path"), finalPath);
    const MethodReply answer = co_await channel.invoke(QString::fromLatin1(kOpenInstallerMethod), arguments);
    switch (answer.kind) {
    case MethodReply::Kind::Success:
        co_return;
    case MethodReply::Kind::Error:
        throw UpdateException(answer.message && !answer.message->isEmpty()
                                  ? *answer.message
                                  : QStringLiteral("Не удалось открыть установщик"));
    case MethodReply::Kind::NotImplemented:
        break;
    }
    throw ChannelError(QStringLiteral("Нет обработчика метода %1 на канале %2")
                           .arg(QString::fromLatin1(kOpenInstallerMethod), channel.name())
                           .toStdString());
}

} // namespace veldorn::updates
