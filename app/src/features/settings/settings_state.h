#pragma once

#include "organization_profile_dialog_state.h"
#include "dialog_save.h"
#include "workspace_session.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <qcoro/qcorotask.h>

namespace veldorn {

// The operation of the "Настройки" section: editing the organisation's profile through its dialog,
// saved through the session. A dialog whose save does not succeed is asked for again with what the
// user typed.
class SettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        veldorn::WorkspaceSession* session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(
        veldorn::OrganizationProfileDialogState* profileForm READ profileForm NOTIFY profileFormChanged)

public:
    explicit SettingsState(QObject* parent = nullptr);

    [[nodiscard]] WorkspaceSession* session() const { return m_session; }
    void setSession(WorkspaceSession* session);
    [[nodiscard]] OrganizationProfileDialogState* profileForm() const { return m_profileForm; }

    // Runs a command of the section's frame; false for a command of another section.
    Q_INVOKABLE bool run(const QString& name, const QVariant& argument);
    // Opens the profile dialog on the stored profile, unless the session cannot change data.
    Q_INVOKABLE void editOrganizationProfile();
    // Saves what the dialog holds (after its validate() passed).
    Q_INVOKABLE void acceptProfile();
    Q_INVOKABLE void discardProfile();

Q_SIGNALS:
    void sessionChanged();
    void profileFormChanged();
    void profileDialogRequested();

private:
    QCoro::Task<> runAcceptProfile(QPointer<OrganizationProfileDialogState> form);

    QPointer<WorkspaceSession> m_session;
    DialogSave m_dialogSave{this};
    QPointer<OrganizationProfileDialogState> m_profileForm;
};

} // namespace veldorn
