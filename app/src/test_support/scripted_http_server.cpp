#include "scripted_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace veldorn::testing {
namespace {

QByteArray routeKey(const QByteArray& method, const QByteArray& path) {
    return method + ' ' + path;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 500:
        return "Internal Server Error";
    default:
        return "Scripted";
    }
}

} // namespace

ScriptedHttpServer::ScriptedHttpServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::accept);
    if (!m_server.listen(QHostAddress::LocalHost))
        throw std::runtime_error("the scripted server cannot listen");
}

ScriptedHttpServer::~ScriptedHttpServer() {
    // The sockets are children and die after the members; they must not call back into them.
    for (const Connection& connection : std::as_const(m_connections))
        disconnect(connection.socket, nullptr, this, nullptr);
}

QString ScriptedHttpServer::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void ScriptedHttpServer::expect(const QByteArray& method, const QByteArray& path, Reply reply) {
    m_queued[routeKey(method, path)].push_back(std::move(reply));
}

void ScriptedHttpServer::expect(const QByteArray& method, const QByteArray& path, int status,
                                const QByteArray& body) {
    Reply reply;
    reply.status = status;
    reply.body = body;
    expect(method, path, std::move(reply));
}

void ScriptedHttpServer::serve(const QByteArray& method, const QByteArray& path, Reply reply) {
    m_standing.insert(routeKey(method, path), std::move(reply));
}

void ScriptedHttpServer::stopServing(const QByteArray& method, const QByteArray& path) {
    m_standing.remove(routeKey(method, path));
}

void ScriptedHttpServer::expectNext(Reply reply) {
    m_next.push_back(std::move(reply));
}

void ScriptedHttpServer::release() {
    m_holding = false;
    m_releaseAt = 0;
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting& w : waiting)
        if (w.socket)
            send(w.socket, replyFor(w.request));
}

void ScriptedHttpServer::dropReusedConnections(StaleClose how, int times) {
    m_staleClose = how;
    m_staleDrops = times;
}

void ScriptedHttpServer::closeIdleConnections(StaleClose how) {
    // Closing may drop a connection from the list at once.
    const QList<Connection> connections = m_connections;
    for (const Connection& connection : connections) {
        const bool waiting = std::any_of(m_waiting.cbegin(), m_waiting.cend(),
                                         [&](const Waiting& w) { return w.socket == connection.socket; });
        if (connection.served > 0 && !waiting && connection.buffer.isEmpty())
            closeStale(connection.socket, how);
    }
}

void ScriptedHttpServer::closeStale(QTcpSocket* socket, StaleClose how) {
    if (how == StaleClose::After408)
        socket->write("HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    socket->disconnectFromHost();
}

void ScriptedHttpServer::holdUntil(int requestCount) {
    m_holding = true;
    m_releaseAt = requestCount;
}

const ScriptedHttpServer::Request& ScriptedHttpServer::lastRequest() const {
    if (m_requests.isEmpty())
        throw std::logic_error("no request arrived");
    return m_requests.last();
}

int ScriptedHttpServer::count(const QByteArray& method, const QByteArray& path) const {
    int n = 0;
    for (const Request& request : m_requests)
        n += request.method == method && request.path == path;
    return n;
}

void ScriptedHttpServer::accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_connections.append(Connection{socket, {}, ++m_connectionCount, 0});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.removeIf([socket](const Connection& c) { return c.socket == socket; });
            m_waiting.removeIf([socket](const Waiting& w) { return w.socket == socket; });
            socket->deleteLater();
        });
        if (m_dropAll)
            socket->disconnectFromHost();
        else if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void ScriptedHttpServer::read(QTcpSocket* socket) {
    const auto connection = std::find_if(m_connections.begin(), m_connections.end(),
                                         [socket](const Connection& c) { return c.socket == socket; });
    if (connection == m_connections.end())
        return;
    connection->buffer += socket->readAll();
    std::optional<Request> request = takeRequest(connection->buffer);
    if (!request)
        return;
    if (connection->served > 0 && m_staleDrops > 0) {
        --m_staleDrops;
        ++m_turnedAway;
        closeStale(socket, m_staleClose);
        return;
    }
    ++connection->served;
    m_requests.append(*request);
    m_requestConnections.append(connection->id);
    if (!m_holding) {
        send(socket, replyFor(*request));
        return;
    }
    m_waiting.append(Waiting{socket, std::move(*request)});
    if (m_releaseAt > 0 && m_requests.size() >= m_releaseAt)
        release();
}

// The reply is picked when it goes out, so a test may script it while the request is held.
ScriptedHttpServer::Reply ScriptedHttpServer::replyFor(const Request& request) {
    const QByteArray key = routeKey(request.method, request.path);
    if (const auto queue = m_queued.find(key); queue != m_queued.end() && !queue->empty()) {
        Reply reply = std::move(queue->front());
        queue->pop_front();
        return reply;
    }
    if (const auto standing = m_standing.constFind(key); standing != m_standing.cend())
        return *standing;
    if (!m_next.empty()) {
        Reply reply = std::move(m_next.front());
        m_next.pop_front();
        return reply;
    }
    return m_unexpected;
}

void ScriptedHttpServer::send(QTcpSocket* socket, const Reply& reply) {
    if (reply.ending == Reply::Ending::CloseWithoutAnswer) {
        socket->disconnectFromHost();
        return;
    }
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty())
        head += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    if (!reply.omitLength)
        head +=
            "Content-Length: " + QByteArray::number(reply.statedLength.value_or(reply.body.size())) + "\r\n";
    const bool keep =
        m_keepAlive && reply.ending == Reply::Ending::Whole && !reply.omitLength && !reply.statedLength;
    head += keep ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    socket->write(head);
    socket->write(reply.ending == Reply::Ending::CutBody ? reply.body.left(reply.body.size() / 2)
                                                         : reply.body);
    if (!keep)
        socket->disconnectFromHost();
}

quint16 closedPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        throw std::runtime_error("no free loopback port");
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace veldorn::testing
