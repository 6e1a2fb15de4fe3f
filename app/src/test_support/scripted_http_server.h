#pragma once

#include "recorded_request.h"
#include "scripted_reply.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <deque>

class QTcpSocket;

namespace veldorn::testing {

// An HTTP/1.1 server on a loopback port, run by the test's event loop. Every request is recorded and
// answered from the script: first the replies queued for its method and path, then the standing reply
// of that route, then the replies queued for whatever comes next; anything else gets the unexpected
// reply (599 unless a test says otherwise). One request per connection: every answer closes it, unless
// connections are kept alive, when a connection carries one request after another until the server
// drops it as stale.
class ScriptedHttpServer : public QObject {
    Q_OBJECT

public:
    using Reply = ScriptedReply;
    using Request = RecordedRequest;

    explicit ScriptedHttpServer(QObject* parent = nullptr);
    ~ScriptedHttpServer() override;

    // "http://127.0.0.1:<port>", no trailing "/".
    [[nodiscard]] QString url() const;

    // The next request to this method and path gets `reply`; a route's replies go out in this order.
    void expect(const QByteArray& method, const QByteArray& path, Reply reply);
    void expect(const QByteArray& method, const QByteArray& path, int status, const QByteArray& body);
    // Every request to this route gets `reply` once its queue is empty (replaces the previous one).
    void serve(const QByteArray& method, const QByteArray& path, Reply reply);
    // The route has no standing reply any more.
    void stopServing(const QByteArray& method, const QByteArray& path);
    // The next request whose route has nothing scripted gets `reply`, whatever it asks for.
    void expectNext(Reply reply);
    void answerUnexpectedWith(Reply reply) { m_unexpected = std::move(reply); }

    // Answers wait until release(), so a test can look at a state while its request is in flight.
    void hold() { m_holding = true; }
    void release();
    // Answers wait until this many requests have arrived in all (to prove calls overlap).
    void holdUntil(int requestCount);
    [[nodiscard]] int waiting() const { return static_cast<int>(m_waiting.size()); }

    // Every connection is closed without an answer (Qt resends some requests on a new connection).
    void dropEveryConnection() { m_dropAll = true; }
    // New connections are refused from now on.
    void stopListening() { m_server.close(); }

    // Answers no longer close their connection: the client may send its next request on it.
    void keepConnectionsAlive() { m_keepAlive = true; }
    // How a server gets rid of a kept-alive connection it no longer wants.
    enum class StaleClose {
        After408, // an unsolicited "408 Request Timeout" with "Connection: close", then close
        Silently, // close without a byte
    };
    // The next `times` requests that arrive on a connection which already carried one never reach
    // the script: the connection is closed as `how` says and the request is counted as turned away.
    void dropReusedConnections(StaleClose how, int times = 1);
    // Closes every idle kept-alive connection now, as an idle timeout would.
    void closeIdleConnections(StaleClose how);

    // Connections open now (the server's side of them).
    [[nodiscard]] int openConnections() const { return static_cast<int>(m_connections.size()); }
    // Connections accepted so far, and the connection (counted from 1) each recorded request came on.
    [[nodiscard]] int connectionCount() const { return m_connectionCount; }
    [[nodiscard]] int connectionOf(int requestIndex) const {
        return m_requestConnections.value(requestIndex);
    }
    // Requests that arrived on a stale connection and were dropped unanswered.
    [[nodiscard]] int turnedAway() const { return m_turnedAway; }

    [[nodiscard]] const QList<Request>& requests() const { return m_requests; }
    [[nodiscard]] const Request& lastRequest() const;
    [[nodiscard]] int count(const QByteArray& method, const QByteArray& path) const;

private:
    struct Connection {
        QTcpSocket* socket;
        QByteArray buffer;
        int id = 0;
        int served = 0; // requests answered on it
    };
    struct Waiting {
        QPointer<QTcpSocket> socket;
        Request request;
    };

    void accept();
    void read(QTcpSocket* socket);
    [[nodiscard]] Reply replyFor(const Request& request);
    void send(QTcpSocket* socket, const Reply& reply);
    static void closeStale(QTcpSocket* socket, StaleClose how);

    QTcpServer m_server;
    QList<Connection> m_connections;
    QMap<QByteArray, std::deque<Reply>> m_queued;
    QMap<QByteArray, Reply> m_standing;
    std::deque<Reply> m_next;
    Reply m_unexpected{599, R"({"message":"unexpected request"})"};
    QList<Request> m_requests;
    QList<Waiting> m_waiting;
    bool m_holding = false;
    int m_releaseAt = 0;
    bool m_dropAll = false;
    bool m_keepAlive = false;
    StaleClose m_staleClose = StaleClose::After408;
    int m_staleDrops = 0;
    int m_connectionCount = 0;
    int m_turnedAway = 0;
    QList<int> m_requestConnections;
};

// A loopback port that nothing listens on.
[[nodiscard]] quint16 closedPort();

} // namespace veldorn::testing
