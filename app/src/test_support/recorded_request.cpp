#include "recorded_request.h"

#include <QList>

namespace veldorn::testing {

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const {
    const QByteArray wanted = name.toLower();
    for (const auto& [key, value] : headers)
        if (key.toLower() == wanted)
            return value;
    return std::nullopt;
}

HeaderPairs RecordedRequest::headersAmong(const QList<QByteArray>& names) const {
    HeaderPairs found;
    for (const auto& [key, value] : headers)
        if (names.contains(key.toLower()))
            found.append({key.toLower(), value});
    return found;
}

std::optional<RecordedRequest> takeRequest(QByteArray& buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    const qsizetype query = request.target.indexOf('?');
    request.path = query < 0 ? request.target : request.target.left(query);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.toLower() == "content-length")
            contentLength = value.toLongLong();
    }
    const qsizetype total = headEnd + 4 + contentLength;
    if (buffer.size() < total)
        return std::nullopt;
    request.body = buffer.mid(headEnd + 4, contentLength);
    buffer.remove(0, total);
    return request;
}

} // namespace veldorn::testing
