#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <optional>

namespace veldorn::testing {

using HeaderPairs = QList<QPair<QByteArray, QByteArray>>;

// What the scripted server sends for one request. By default: the whole body with its true length.
struct ScriptedReply {
    enum class Ending {
        Whole,              // the full answer, then close
        CloseWithoutAnswer, // close the connection without a byte of answer
        CutBody,            // announce the whole body, send half of it, close
    };

    int status = 200;
    QByteArray body = "{}";
    HeaderPairs headers;                         // further headers, in order (repeats allowed)
    QByteArray contentType = "application/json"; // empty: no content-type header
    Ending ending = Ending::Whole;
    std::optional<qint64> statedLength; // a Content-Length other than the body's true size
    bool omitLength = false;            // no Content-Length: the body ends when the connection closes
};

} // namespace veldorn::testing
