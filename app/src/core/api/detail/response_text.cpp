#include "detail/response_text.h"

#include <QList>
#include <QString>
#include <QStringConverter>
#include <QStringDecoder>
#include <string_view>

namespace veldorn::api {
namespace {

struct MediaType {
    QByteArray type;                   // lower case, without parameters
    std::optional<QByteArray> charset; // as declared, quotes removed
};

MediaType parseContentType(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    MediaType media;
    media.type = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        media.charset = value;
        break;
    }
    return media;
}

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace

std::optional<QByteArray> bodyAsUtf8(const QByteArray& body, const QByteArray& contentType) {
    const MediaType media = parseContentType(contentType);
    if (!media.charset)
        return media.type == "application/json" ? body : QString::fromLatin1(body).toUtf8();

    const std::optional<QStringConverter::Encoding> known =
        QStringConverter::encodingForName(media.charset->constData());
    if (known == QStringConverter::Utf8)
        return body;
    QStringDecoder decoder(media.charset->constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromLatin1(body).toUtf8();
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text.toUtf8();
}

namespace {

// The body as UTF-8 text, handed to `parse` (releasing the original bytes first when they had to be
// re-encoded).
template <class Parse> auto parseText(QByteArray body, const QByteArray& contentType, Parse parse) {
    std::optional<QByteArray> text = bodyAsUtf8(body, contentType);
    if (!text)
        throw JsonSyntaxError("Invalid text: the body does not match its declared charset");
    // Either `text` shares the body's bytes or is a new copy; the original is no longer needed.
    body = QByteArray();
    return parse(std::move(*text));
}

} // namespace

json::value parseBody(QByteArray body, const QByteArray& contentType) {
    return parseText(std::move(body), contentType, [](const QByteArray& text) { return parseJson(view(text)); });
}

Workspace readWorkspaceBody(QByteArray body, const QByteArray& contentType) {
    return parseText(std::move(body), contentType, [](QByteArray text) {
        // The workspace's texts point into these bytes, so it shares them.
        const auto bytes = std::make_shared<const QByteArray>(std::move(text));
        return Workspace::fromText(view(*bytes), bytes);
    });
}

} // namespace veldorn::api
