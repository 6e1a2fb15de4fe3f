#pragma once

#include "team_dialog_states.h"
#include "workspace_session.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>
#include <qcoro/qcorotask.h>

namespace veldorn {

// The team section's operations: each opens its dialog, sends the change, then loads the team record
// again and shows its message. A failed change (a server refusal, no connection) says why in the
// message bar and brings the dialog back with what was typed; a failed reload after a change that
// reached the server says why and keeps the record in hand.
class TeamOperations : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        veldorn::WorkspaceSession* session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(veldorn::TeamInviteDialogState* inviteForm READ inviteForm NOTIFY formsChanged)
    Q_PROPERTY(veldorn::TeamMemberDialogState* memberForm READ memberForm NOTIFY formsChanged)
    Q_PROPERTY(veldorn::LocationDialogState* locationForm READ locationForm NOTIFY formsChanged)
    // The address of the invitation whose revocation waits for the user's confirmation.
    Q_PROPERTY(QString revokeEmail READ revokeEmail NOTIFY formsChanged)

public:
    explicit TeamOperations(QObject* parent = nullptr);

    [[nodiscard]] WorkspaceSession* session() const { return m_session; }
    void setSession(WorkspaceSession* session);
    [[nodiscard]] TeamInviteDialogState* inviteForm() const { return m_inviteForm; }
    [[nodiscard]] TeamMemberDialogState* memberForm() const { return m_memberForm; }
    [[nodiscard]] LocationDialogState* locationForm() const { return m_locationForm; }
    [[nodiscard]] QString revokeEmail() const { return m_revokeEmail; }

    // A section command (SectionState::commandRequested); false when it is not one of the team's.
    Q_INVOKABLE bool run(const QString& command, const QVariant& argument);

    Q_INVOKABLE void acceptInvite() { submitInvite(); }
    Q_INVOKABLE void acceptMember() { submitMember(); }
    Q_INVOKABLE void acceptLocation() { submitLocation(); }
    Q_INVOKABLE void acceptRevoke() { submitRevoke(); }
    Q_INVOKABLE void discardInvite();
    Q_INVOKABLE void discardMember();
    Q_INVOKABLE void discardLocation();
    Q_INVOKABLE void discardRevoke();

    // The same as the accept calls, awaitable: true when the change reached the server.
    QCoro::Task<bool> submitInvite();
    QCoro::Task<bool> submitMember();
    QCoro::Task<bool> submitLocation();
    QCoro::Task<bool> submitRevoke();

Q_SIGNALS:
    void sessionChanged();
    void formsChanged();
    void inviteDialogRequested();
    void memberDialogRequested();
    void locationDialogRequested();
    void revokeDialogRequested();

private:
    void openMember(int position);
    void openLocation(int position);
    void openRevoke(int position);
    // `call` makes the change and gives the message to show once the team is reloaded.
    QCoro::Task<bool> finishChange(QCoro::Task<QString> call);

    QPointer<WorkspaceSession> m_session;
    QPointer<TeamInviteDialogState> m_inviteForm;
    QPointer<TeamMemberDialogState> m_memberForm;
    QPointer<LocationDialogState> m_locationForm;
    QString m_memberId, m_branchId, m_invitationId; // of the open dialogs
    QString m_revokeEmail;
};

} // namespace veldorn
