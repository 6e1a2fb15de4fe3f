/*
 * Relays HTTP traffic between test clients and a local server, holding bytes back until a message
 * is complete. Each accepted client is paired with its own upstream socket in a Link, whose two
 * buffers collect what the sockets deliver. A complete request goes from pump() to the server; the
 * complete reply goes through answer(), which forwards or loses it and, after forwarding, calls
 * pump() again for a request already buffered. The armed route is shared by all links and used up
 * by the first matching request, while the link itself remembers how that reply is to be lost.
 * Everything runs from socket signals, so the event loop must be running.
 */
#include "answer_losing_proxy.h"

#include <QTcpSocket>

namespace veldorn::testing {
namespace {

// The length of the whole HTTP message at the front of `buffer` (head and body, by Content-Length or
// chunked), or -1 while it is not all there.
qsizetype wholeMessageLength(const QByteArray& buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return -1;
    const qsizetype bodyStart = headEnd + 4;
    // Stays 0 when no length header is found, so a bodiless GET ends right after its blank line.
    qsizetype contentLength = 0;
    bool chunked = false;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    for (const QByteArray& raw : lines) {
        // Splitting at '\n' leaves a '\r' on the lines, which trimming removes.
        const QByteArray line = raw.trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed().toLower();
        if (name == "content-length")
            contentLength = value.toLongLong();
        else if (name == "transfer-encoding" && value.contains("chunked"))
            chunked = true;
    }
    // With headEnd at 40 and a Content-Length of 10, the message is 54 bytes; anything beyond
    // belongs to the next one.
    if (!chunked)
        return buffer.size() >= bodyStart + contentLength ? bodyStart + contentLength : -1;
    qsizetype at = bodyStart;
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", at);
        if (lineEnd < 0)
            return -1;
        bool ok = false;
        // Chunk sizes are hexadecimal and may carry an extension after ';': "1a;x=1" means 26
        // bytes.
        const qsizetype size = buffer.mid(at, lineEnd - at).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok)
            return -1;
        at = lineEnd + 2;
        if (size == 0) {
            // No trailers from our server: the empty line ends the message.
            return buffer.size() >= at + 2 ? at + 2 : -1;
        }
        // Skips the chunk data and its closing CRLF. For "5\r\nhello\r\n0\r\n\r\n", `at` moves
        // from 0 to 3, 10 and 13, relative to the body, and the result is 15.
        at += size + 2;
        if (buffer.size() < at)
            return -1;
    }
}

// "METHOD path" of a request head, the query left out.
QByteArray routeOf(const QByteArray& request) {
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    if (words.size() < 2)
        return {};
    return words[0] + ' ' + words[1].split('?').first();
}

} // namespace

AnswerLosingProxy::AnswerLosingProxy(quint16 upstreamPort, QObject* parent)
    : QObject(parent), m_upstreamPort(upstreamPort) {
    // Port 0 lets the system choose a free port, which url() then reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

AnswerLosingProxy::~AnswerLosingProxy() {
    // abort() can emit disconnected at once and so run close() on this link, which is why the
    // sockets and the link are deleted only afterwards. Links stay in the list until here, keeping
    // the pointers captured by the socket handlers valid.
    for (Link* link : m_links) {
        if (link->client)
            link->client->abort();
        if (link->upstream)
            link->upstream->abort();
        delete link->client;
        delete link->upstream;
        delete link;
    }
}

QString AnswerLosingProxy::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void AnswerLosingProxy::loseNextAnswer(const QByteArray& method, const QByteArray& path, Loss how) {
    // Must have the same form as routeOf() yields. A second call before a match replaces the
    // first.
    m_armedRoute = method + ' ' + path;
    m_armedLoss = how;
}

int AnswerLosingProxy::count(const QByteArray& method, const QByteArray& path) const {
    return m_counts.value(method + ' ' + path);
}

void AnswerLosingProxy::accept() {
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        auto* link = new Link;
        link->client = client;
        link->upstream = new QTcpSocket;
        m_links.append(link);
        connect(client, &QTcpSocket::readyRead, this, [this, link] {
            link->fromClient += link->client->readAll();
            pump(link);
        });
        connect(link->upstream, &QTcpSocket::readyRead, this, [this, link] {
            link->fromUpstream += link->upstream->readAll();
            answer(link);
        });
        connect(client, &QTcpSocket::disconnected, this, [this, link] { close(link); });
        connect(link->upstream, &QTcpSocket::disconnected, this, [this, link] { close(link); });
        // The handlers run only after control returns to the event loop, so no request is written
        // before connecting has begun.
        link->upstream->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
    }
}

// Passes the next whole request up, once the previous one has its answer.
void AnswerLosingProxy::pump(Link* link) {
    if (link->awaiting || !link->upstream)
        return;
    const qsizetype length = wholeMessageLength(link->fromClient);
    if (length < 0)
        return;
    const QByteArray request = link->fromClient.left(length);
    link->fromClient.remove(0, length);
    const QByteArray route = routeOf(request);
    ++m_counts[route];
    link->loseAnswer = !m_armedRoute.isEmpty() && route == m_armedRoute;
    if (link->loseAnswer) {
        link->loss = m_armedLoss;
        // Disarmed at the first match, so a retry of the same request gets its answer.
        m_armedRoute.clear();
    }
    link->awaiting = true;
    link->upstream->write(request);
}

// Passes the server's whole answer down, or loses it.
void AnswerLosingProxy::answer(Link* link) {
    if (!link->awaiting)
        return;
    const qsizetype length = wholeMessageLength(link->fromUpstream);
    if (length < 0)
        return;
    const QByteArray reply = link->fromUpstream.left(length);
    link->fromUpstream.remove(0, length);
    // Cleared before pump(), which would otherwise return without sending the next request.
    link->awaiting = false;
    if (!link->loseAnswer) {
        link->client->write(reply);
        pump(link);
        return;
    }
    // Counted only once the reply is complete, so a test that sees lost() rise knows the server
    // has answered.
    ++m_lost;
    link->loseAnswer = false;
    if (link->loss == Loss::GatewayTimeout) {
        // As a gateway in front of a web server words it.
        const QByteArray body = "<html><head><title>504 Gateway Time-out</title></head><body>"
                                "<center><h1>504 Gateway Time-out</h1></center></body></html>";
        link->client->write("HTTP/1.1 504 Gateway Time-out\r\nContent-Type: text/html\r\nContent-Length: " +
                            QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Unlike abort(), this sends the bytes already written before closing.
        link->client->disconnectFromHost();
    } else {
        link->client->abort();
    }
    link->upstream->abort();
}

// When either side disconnects, the other is closed too. The state checks end the exchange, since
// closing the second socket brings control back here.
void AnswerLosingProxy::close(Link* link) {
    if (link->client && link->client->state() != QAbstractSocket::UnconnectedState)
        link->client->disconnectFromHost();
    if (link->upstream && link->upstream->state() != QAbstractSocket::UnconnectedState)
        link->upstream->disconnectFromHost();
}

} // namespace veldorn::testing
