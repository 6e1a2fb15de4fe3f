#pragma once

#include "scripted_reply.h"

#include <QByteArray>
#include <optional>

namespace veldorn::testing {

// One request as it arrived on the socket.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;   // as sent: escapes and query included
    QByteArray path;     // the target without its query, escapes kept
    HeaderPairs headers; // in the order sent, names as sent
    QByteArray body;

    // The first header of that name (any case), or none.
    [[nodiscard]] std::optional<QByteArray> header(const QByteArray& name) const;
    [[nodiscard]] bool hasHeader(const QByteArray& name) const { return header(name).has_value(); }
    // The headers among `names` (lower case) in the order they were sent, names in lower case.
    [[nodiscard]] HeaderPairs headersAmong(const QList<QByteArray>& names) const;
};

// Takes one complete request from the front of `buffer`; none while more bytes are needed.
[[nodiscard]] std::optional<RecordedRequest> takeRequest(QByteArray& buffer);

} // namespace veldorn::testing
