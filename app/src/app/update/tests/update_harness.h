#pragma once

#include "scripted_http_server.h"
#include "update_service.h"

#include <QObject>
#include <QTemporaryDir>

namespace veldorn::updates::testing {

// What the gate and prompt tests drive: an update service per test against a loopback server that
// publishes a chosen manifest, and a host handler on a test channel that counts hand-offs.
class UpdateHarness : public QObject {
    Q_OBJECT
    Q_PROPERTY(int manifestRequests READ manifestRequests)
    Q_PROPERTY(int handOffs READ handOffs)

public:
    explicit UpdateHarness(QObject* parent = nullptr);
    ~UpdateHarness() override;

    // "optional", "mandatory", "blankNotes", "none" (404), "unavailable" (503), "broken", "unreachable".
    Q_INVOKABLE veldorn::updates::UpdateService* serviceFor(const QString& scenario);
    // Whether the installer is served (else the server answers 500).
    Q_INVOKABLE void setInstallerServed(bool served);

    [[nodiscard]] int manifestRequests() const;
    [[nodiscard]] int handOffs() const { return m_handOffs; }

private:
    QTemporaryDir m_temp;
    veldorn::testing::ScriptedHttpServer* m_server = nullptr;
    int m_handOffs = 0;
};

} // namespace veldorn::updates::testing
