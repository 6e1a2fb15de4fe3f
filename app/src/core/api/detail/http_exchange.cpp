#include "detail/http_exchange.h"

#include "api_exception.h"
#include "transport_message.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <qcoro/qcoronetworkreply.h>
#include <variant>

namespace veldorn::api {
namespace {

constexpr int kRequestTimeout = 408;

// Errors that mean the exchange itself broke even though a status line had arrived: the network
// layer (codes 1-99, e.g. the connection closed mid-body) and a garbled answer. Every other code
// that comes with a status is Qt's name for that HTTP status (400 is even a "protocol" error) and
// is judged by the status alone.
bool isTransportFailure(QNetworkReply::NetworkError error) {
    const int code = error;
    return (code > 0 && code < 100) || error == QNetworkReply::ProtocolFailure;
}

QNetworkRequest makeRequest(const QUrl& url, const HeaderList& headers) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    // The session cookie is ours alone to send; Qt must neither add nor store any.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // A 3xx is an answer to judge, not a place to go.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The manager has no cache; nothing is stored either way.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return request;
}

// Qt may finish a reply without an error when the connection closes mid-body (it then reads the
// close as the body's end), so a body shorter than its announced length is caught here. A body
// Qt has decompressed is no longer the announced one; a cut stream fails in its decompressor.
bool cutShort(const QNetworkReply& reply, const QByteArray& body) {
    if (!reply.rawHeader("content-encoding").isEmpty())
        return false;
    const QByteArray announced = reply.rawHeader("content-length");
    if (announced.isEmpty())
        return false;
    bool ok = false;
    const qint64 length = announced.trimmed().toLongLong(&ok);
    return ok && length != body.size();
}

// How one sending ended: an answer with a status, or a failure below HTTP.
struct Broken {
    QNetworkReply::NetworkError error;
    bool answerBegan; // a status line had arrived before the failure
};
using Attempt = std::variant<HttpResponse, Broken>;

QCoro::Task<Attempt> sendOnce(QPointer<QNetworkAccessManager> client, QNetworkRequest request,
                              QByteArray verb, std::optional<QByteArray> body) {
    if (!client)
        co_return Broken{QNetworkReply::OperationCanceledError, false};
    QNetworkReply* sent = nullptr;
    if (verb == "GET" && !body)
        sent = client->get(request);
    else if (verb == "POST")
        sent = client->post(request, body.value_or(QByteArray()));
    else if (verb == "PUT")
        sent = client->put(request, body.value_or(QByteArray()));
    else if (body)
        sent = client->sendCustomRequest(request, verb, *body);
    else
        sent = client->sendCustomRequest(request, verb);

    QPointer<QNetworkReply> reply(sent);
    const auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    co_await sent;
    // The manager deletes its replies when it goes away.
    if (!reply)
        co_return Broken{QNetworkReply::OperationCanceledError, false};

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportFailure(reply->error()))
        co_return Broken{reply->error(), status.isValid()};

    HttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    if (cutShort(*reply, response.body))
        co_return Broken{QNetworkReply::RemoteHostClosedError, true};
    response.contentType = reply->rawHeader("content-type");
    response.setCookie = reply->rawHeader("set-cookie");
    co_return response;
}

// The server never handed the request to its handler: it closed the connection before a byte of
// the answer (an idle keep-alive connection it had already given up), or it said 408, which it
// also writes unasked on an idle connection before closing it, so Qt may read that as this
// request's answer. Sending it again cannot apply anything twice.
bool neverReachedTheServer(const Attempt& attempt) {
    if (const auto* response = std::get_if<HttpResponse>(&attempt))
        return response->status == kRequestTimeout;
    const Broken& broken = std::get<Broken>(attempt);
    return broken.error == QNetworkReply::RemoteHostClosedError && !broken.answerBegan;
}

} // namespace

void configureClient(QNetworkAccessManager& client) {
    // The session cookie is kept and sent by the client alone; Qt's jar would replay it on the
    // account calls. Redirects are not followed: a 3xx is judged like any other failure.
    client.setCookieJar(nullptr);
    client.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QCoro::Task<HttpResponse> exchange(QPointer<QNetworkAccessManager> client, QUrl url, HeaderList headers,
                                   QByteArray verb, std::optional<QByteArray> body) {
    const QNetworkRequest request = makeRequest(url, headers);
    Attempt attempt = co_await sendOnce(client, request, verb, body);
    if (client && neverReachedTheServer(attempt)) {
        // Once more, on a manager of its own: the shared one may hold further idle connections to
        // the same server that it has timed out as well, and Qt picks a connected idle one first.
        // Dropping the shared manager's connections instead would stall the requests in flight.
        QNetworkAccessManager fresh;
        configureClient(fresh);
        fresh.setProxy(client->proxy());
        attempt = co_await sendOnce(&fresh, request, verb, std::move(body));
    }
    if (const auto* broken = std::get_if<Broken>(&attempt))
        throw TransportError(transportMessage(broken->error));
    co_return std::get<HttpResponse>(std::move(attempt));
}

} // namespace veldorn::api
