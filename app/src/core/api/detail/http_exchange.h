#pragma once

#include <QByteArray>
#include <QPointer>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace veldorn::api {

// Request headers in the order they are sent.
using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

// A complete answer that carried an HTTP status, whatever the status.
struct HttpResponse {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray setCookie; // all "set-cookie" lines as Qt joins them (one per line), or empty
};

// Keeps Qt's cookie jar and redirects away from a manager that exchange() sends on.
void configureClient(QNetworkAccessManager& client);

// Sends one request and waits for its whole answer. Qt's cookie jar, cache and redirects are kept
// out of it. A failure below HTTP (no connection, reset, body cut short) raises TransportError with
// a Russian message. A request that never reached the server's handler (its connection closed before
// any byte of its answer, or answered 408) goes out once more on a new connection; a request whose
// answer had begun is never sent again.
// `body` none sends no body at all; an empty body is sent as such (POST with no content).
[[nodiscard]] QCoro::Task<HttpResponse> exchange(QPointer<QNetworkAccessManager> client, QUrl url,
                                                 HeaderList headers, QByteArray verb,
                                                 std::optional<QByteArray> body);

} // namespace veldorn::api
