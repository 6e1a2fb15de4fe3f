#pragma once

#include "appointment_status_dialog_state.h"
#include "booking_settings_dialog_state.h"
#include "dialog_save.h"
#include "workspace_session.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>
#include <qcoro/qcorotask.h>

namespace veldorn {

// The online-booking section's operations: marking every appointment read, changing one appointment's
// status, editing the booking settings (saved with the workspace document), and handing out the public
// booking page. A failure says why in the message bar (a server refusal or no connection alike); a
// dialog whose change failed comes back with what was chosen or typed.
class BookingOperations : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        veldorn::WorkspaceSession* session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(veldorn::AppointmentStatusDialogState* statusForm READ statusForm NOTIFY formsChanged)
    Q_PROPERTY(veldorn::BookingSettingsDialogState* settingsForm READ settingsForm NOTIFY formsChanged)

public:
    explicit BookingOperations(QObject* parent = nullptr);

    [[nodiscard]] WorkspaceSession* session() const { return m_session; }
    void setSession(WorkspaceSession* session);
    [[nodiscard]] AppointmentStatusDialogState* statusForm() const { return m_statusForm; }
    [[nodiscard]] BookingSettingsDialogState* settingsForm() const { return m_settingsForm; }

    // A section command (SectionState::commandRequested); false when it is not one of this section's.
    Q_INVOKABLE bool run(const QString& command, const QVariant& argument);

    Q_INVOKABLE void acceptStatus() { submitStatus(); }
    Q_INVOKABLE void acceptSettings() { submitSettings(); }
    Q_INVOKABLE void discardStatus();
    Q_INVOKABLE void discardSettings();

    // Awaitable forms of the operations (tests): true when the change reached the server.
    QCoro::Task<bool> markAllRead();
    QCoro::Task<bool> submitStatus();
    QCoro::Task<bool> submitSettings();

Q_SIGNALS:
    void sessionChanged();
    void formsChanged();
    void statusDialogRequested();
    void settingsDialogRequested();

private:
    void openStatus(int position);
    void openSettings();
    void copyLink(const QString& url);
    void openLink(const QString& url);

    QPointer<WorkspaceSession> m_session;
    DialogSave m_dialogSave{this};
    QPointer<AppointmentStatusDialogState> m_statusForm;
    QPointer<BookingSettingsDialogState> m_settingsForm;
    QString m_appointmentId; // of the open status dialog
};

} // namespace veldorn
