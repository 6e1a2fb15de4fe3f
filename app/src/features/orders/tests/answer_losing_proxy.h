#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace veldorn::testing {

// An HTTP/1.1 relay on a loopback port in front of a real server, run by the test's event loop. It
// passes every request and answer through whole, one exchange at a time per connection, and counts
// the requests by method and path. Armed, it loses the server's answer to the next request of one
// route after the server has given it: as a proxy or a dying server does once the change is stored.
class AnswerLosingProxy : public QObject {
public:
    enum class Loss {
        DropConnection, // the client's connection is closed without a byte of the answer
        GatewayTimeout, // the client gets "504 Gateway Timeout" instead of the answer
    };

    explicit AnswerLosingProxy(quint16 upstreamPort, QObject* parent = nullptr);
    ~AnswerLosingProxy() override;

    // "http://127.0.0.1:<port>", no trailing "/".
    [[nodiscard]] QString url() const;

    // The answer to the next request to `method` and `path` (without its query) is lost as `how` says.
    void loseNextAnswer(const QByteArray& method, const QByteArray& path, Loss how);
    // Answers lost so far.
    [[nodiscard]] int lost() const { return m_lost; }
    // Requests passed to the server so far, by method and path without the query.
    [[nodiscard]] int count(const QByteArray& method, const QByteArray& path) const;

private:
    struct Link {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
        QByteArray fromClient;
        QByteArray fromUpstream;
        bool awaiting = false; // a request has gone up and its answer is not back yet
        bool loseAnswer = false;
        Loss loss = Loss::DropConnection;
    };

    void accept();
    void pump(Link* link);
    void answer(Link* link);
    void close(Link* link);

    QTcpServer m_server;
    quint16 m_upstreamPort;
    QList<Link*> m_links;
    QMap<QByteArray, int> m_counts;
    QByteArray m_armedRoute;
    Loss m_armedLoss = Loss::DropConnection;
    int m_lost = 0;
};

} // namespace veldorn::testing
