/*
 * Gives end-to-end tests a running server they can call as soon as SetUp returns. SetUp picks a
 * port, starts the process on it and waits until it accepts connections; TearDown stops it. A
 * fixture that overrides these calls both, and starts its own work only after SetUp has passed.
 */
#pragma once

// A real veldorn-server process on a free loopback port with a data folder of its own (SQLite),
// started for one test and stopped after it.
#include "task_runner.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace veldorn::testing {

class RealServerTest : public ::testing::Test {
protected:
    // Declared before the process, so the folder is removed after it.
    QTemporaryDir dataDir;
    QProcess server;
    quint16 port = 0;
    QString url;

    void SetUp() override {
        ASSERT_TRUE(dataDir.isValid());
        {
            // Port 0 lets the system choose; the scope closes the probe so the server can bind
            // that port.
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        url = QStringLiteral("http://127.0.0.1:%1").arg(port);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral(VELDORN_SERVER_EXE), {QStringLiteral("serve"), QStringLiteral("--listen"),
                                                          QStringLiteral("127.0.0.1:%1").arg(port),
                                                          QStringLiteral("--data-dir"), dataDir.path()});
        ASSERT_TRUE(server.waitForStarted(10000));
        // A started process may not listen yet.
        ASSERT_TRUE(waitUntil(
            [&] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, port);
                return socket.waitForConnected(100);
            },
            20000));
    }

    void TearDown() override {
        server.terminate();
        if (!server.waitForFinished(10000))
            server.kill();
    }
};

} // namespace veldorn::testing
