#pragma once

#include "scripted_http_server.h"

#include <QObject>

namespace veldorn::testing {

// The scripted server as QML tests drive it.
class QmlTestServer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString url READ url CONSTANT)

public:
    // A server without the record operations route: the screens' saves go as whole documents, which
    // the tests script and read; the change feed is not there either, so the live board stays quiet.
    explicit QmlTestServer(QObject* parent = nullptr) : QObject(parent) {
        m_server.serve("POST", "/api/v1/workspace/operations", {404, R"({"error":"Not found"})", {}});
        m_server.serve("GET", "/api/v1/workspace/changes", {404, R"({"error":"Not found"})", {}});
    }
    QString url() const { return m_server.url(); }

    Q_INVOKABLE void expect(const QString& method, const QString& path, int status, const QString& body,
                            const QString& setCookie = {}) {
        ScriptedHttpServer::Reply reply{status, body.toUtf8(), {}};
        if (!setCookie.isEmpty())
            reply.headers.append({"Set-Cookie", setCookie.toUtf8()});
        m_server.expect(method.toUtf8(), path.toUtf8(), reply);
    }
    Q_INVOKABLE int count(const QString& method, const QString& path) const {
        return m_server.count(method.toUtf8(), path.toUtf8());
    }
    Q_INVOKABLE QString lastBody(const QString& method, const QString& path) const {
        for (auto it = m_server.requests().crbegin(); it != m_server.requests().crend(); ++it)
            if (it->method == method.toUtf8() && it->path == path.toUtf8())
                return QString::fromUtf8(it->body);
        return {};
    }
    Q_INVOKABLE void hold() { m_server.hold(); }
    Q_INVOKABLE void release() { m_server.release(); }
    Q_INVOKABLE int waiting() const { return m_server.waiting(); }

private:
    ScriptedHttpServer m_server;
};

} // namespace veldorn::testing
