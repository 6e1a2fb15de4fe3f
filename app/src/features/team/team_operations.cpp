/*
 * Turns the team section's commands into dialogs and sends what the dialogs hold. run() picks the
 * row by its position, and the open functions remember its id, make a form and ask for the dialog.
 * A submit function passes its server call to finishChange(), which waits for it, reloads the team
 * and shows the outcome. After success the form is discarded; after a failure the same form is
 * asked for again with its texts. Objects can disappear during a wait, so QPointers are checked
 * after it.
 */
#include "team_operations.h"

#include "api_exception.h"
#include "crm_api.h"
#include "qt_text.h"
#include "team_section.h"

namespace veldorn {
namespace {

// Gives a call without a result the text to show on success. If the call throws, the exception
// passes through the co_await and the text is never returned. The message is taken by value
// because the coroutine can outlive the caller's temporaries.
QCoro::Task<QString> thenSay(QCoro::Task<void> call, QString message) {
    co_await std::move(call);
    co_return message;
}

// A new address takes effect only through the link mailed to it; the user is told where to look.
QCoro::Task<QString> memberUpdated(QCoro::Task<std::optional<QString>> call) {
    // A value here is the address that waits for confirmation; without one the plain success text
    // is enough.
    const std::optional<QString> waiting = co_await std::move(call);
    if (!waiting)
        co_return QStringLiteral("Сотрудник обновлён");
    co_return QStringLiteral("Сотрудник обновлён. Ссылка для подтверждения отправлена на %1: email изменится, "
                             "когда по ней перейдут")
        .arg(*waiting);
}

} // namespace

TeamOperations::TeamOperations(QObject* parent) : QObject(parent) {}

void TeamOperations::setSession(WorkspaceSession* session) {
    // Setting the same session again must not announce a change.
    if (m_session == session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
}

// The result says whether the command belongs to the team section, not whether a dialog opened: a
// read-only session or a row that cannot be used also gives true.
bool TeamOperations::run(const QString& command, const QVariant& argument) {
    if (command != kInviteCommand && command != kAddBranchCommand && command != kEditMemberCommand &&
        command != kEditBranchCommand && command != kRevokeInvitationCommand)
        return false;
    // This check has to come before the open functions, which use m_session without testing it.
    if (!m_session || !m_session->hasWorkspace() || m_session->isReadOnly())
        return true;
    if (command == kInviteCommand) {
        // The old form is deleted later and not at once, because QML may still be using it while
        // this command runs.
        if (m_inviteForm)
            m_inviteForm->deleteLater();
        m_inviteForm = new TeamInviteDialogState(this);
        Q_EMIT formsChanged();
        Q_EMIT inviteDialogRequested();
    } else if (command == kAddBranchCommand) {
        // -1 stands for a branch that does not exist yet.
        openLocation(-1);
    } else if (command == kEditMemberCommand) {
        openMember(argument.toInt());
    } else if (command == kRevokeInvitationCommand) {
        openRevoke(argument.toInt());
    } else {
        openLocation(argument.toInt());
    }
    return true;
}

// Does nothing for a position outside the list or a record without an id, since a change could not
// be addressed to it.
void TeamOperations::openMember(int position) {
    const Team& team = m_session->team();
    if (position < 0 || static_cast<std::size_t>(position) >= team.members.size())
        return;
    const TeamMember& member = team.members[static_cast<std::size_t>(position)];
    if (!member.isObject || !member.id || member.id->empty())
        return;
    if (m_memberForm)
        m_memberForm->deleteLater();
    m_memberForm = new TeamMemberDialogState(member, team.canChangeAccess(member), team.isActor(member), this);
    // The id is kept and not the position, because a reload can put another member in that row
    // while the dialog is open.
    m_memberId = toQString(*member.id);
    Q_EMIT formsChanged();
    Q_EMIT memberDialogRequested();
}

void TeamOperations::openLocation(int position) {
    const Team& team = m_session->team();
    const TeamBranch* branch = nullptr;
    if (position >= 0) {
        if (static_cast<std::size_t>(position) >= team.branches.size())
            return;
        // Points into the session's list and is used only within this call; the form takes copies
        // of the texts.
        branch = &team.branches[static_cast<std::size_t>(position)];
        if (!branch->isObject || !branch->id || branch->id->empty())
            return;
        m_branchId = toQString(*branch->id);
    }
    if (m_locationForm)
        m_locationForm->deleteLater();
    // For a new branch the pointer is still null, which is how the form knows. m_branchId then
    // keeps its earlier value, and submitLocation() does not read it for a new branch.
    m_locationForm = new LocationDialogState(branch, this);
    Q_EMIT formsChanged();
    Q_EMIT locationDialogRequested();
}

// Revoking has nothing to type, so there is no form object: the id and the address to show are the
// whole state of this dialog.
void TeamOperations::openRevoke(int position) {
    const Team& team = m_session->team();
    if (position < 0 || static_cast<std::size_t>(position) >= team.invitations.size())
        return;
    const TeamInvitation& invitation = team.invitations[static_cast<std::size_t>(position)];
    if (!invitation.isObject || !invitation.id || invitation.id->empty())
        return;
    m_invitationId = toQString(*invitation.id);
    m_revokeEmail = invitation.email ? toQString(*invitation.email) : QString();
    Q_EMIT formsChanged();
    Q_EMIT revokeDialogRequested();
}

// An empty id means that no revocation is pending; submitRevoke() refuses on it.
void TeamOperations::discardRevoke() {
    m_invitationId.clear();
    m_revokeEmail.clear();
    Q_EMIT formsChanged();
}

void TeamOperations::discardInvite() {
    if (m_inviteForm)
        m_inviteForm->deleteLater();
    // Cleared by hand, since deleteLater() leaves the object alive until the event loop gets to
    // it. Views then read null when formsChanged() arrives.
    m_inviteForm = nullptr;
    Q_EMIT formsChanged();
}

void TeamOperations::discardMember() {
    if (m_memberForm)
        m_memberForm->deleteLater();
    m_memberForm = nullptr;
    Q_EMIT formsChanged();
}

void TeamOperations::discardLocation() {
    if (m_locationForm)
        m_locationForm->deleteLater();
    m_locationForm = nullptr;
    Q_EMIT formsChanged();
}

// The result tells whether the server took the change, not whether the reload worked. A failed
// reload still gives true; otherwise the dialog would come back and invite the user to repeat a
// change already made. The session and its api are held in local QPointers, so nothing of this
// object is touched after the first wait.
QCoro::Task<bool> TeamOperations::finishChange(QCoro::Task<QString> call) {
    QPointer<WorkspaceSession> session = m_session;
    QPointer<CrmApi> api = session ? session->api() : nullptr;
    QString message;
    try {
        message = co_await std::move(call);
    } catch (const std::exception& failure) {
        if (session)
            session->showActionMessage(errorText(failure));
        co_return false;
    }
    try {
        // Without an api there is nothing to reload from, but the change itself has been made.
        if (!api)
            co_return true;
        const json::object record = co_await api->loadTeam();
        if (!session)
            co_return true;
        session->setTeam(Team::fromJson(record));
        // The success text waits for the reload. If that fails, the user sees its error instead.
        session->showActionMessage(message);
    } catch (const std::exception& failure) {
        if (session)
            session->showActionMessage(errorText(failure));
    }
    co_return true;
}

QCoro::Task<bool> TeamOperations::submitInvite() {
    // After the wait this object may be gone, so self is tested before any member is used.
    QPointer<TeamOperations> self(this);
    QPointer<TeamInviteDialogState> form = m_inviteForm;
    if (!form || !m_session || !m_session->api())
        co_return false;
    const bool sent =
        co_await finishChange(thenSay(m_session->api()->inviteTeamMember(form->trimmedEmail(), form->role()),
                                      QStringLiteral("Приглашение отправлено")));
    if (!self || !form)
        co_return sent;
    if (sent) {
        // Discards only the form that was sent; another one opened meanwhile stays.
        if (form == m_inviteForm)
            discardInvite();
    } else {
        // The form still holds the typed texts, so the dialog comes back as the user left it.
        Q_EMIT inviteDialogRequested();
    }
    co_return sent;
}

QCoro::Task<bool> TeamOperations::submitMember() {
    QPointer<TeamOperations> self(this);
    QPointer<TeamMemberDialogState> form = m_memberForm;
    if (!form || !m_session || !m_session->api())
        co_return false;
    // The changes are collected here, before the wait, so later typing does not alter what is
    // sent.
    const bool sent =
        co_await finishChange(memberUpdated(m_session->api()->updateTeamMember(m_memberId, form->changes())));
    if (!self || !form)
        co_return sent;
    if (sent) {
        if (form == m_memberForm)
            discardMember();
    } else {
        Q_EMIT memberDialogRequested();
    }
    co_return sent;
}

QCoro::Task<bool> TeamOperations::submitLocation() {
    QPointer<TeamOperations> self(this);
    QPointer<LocationDialogState> form = m_locationForm;
    if (!form || !m_session || !m_session->api())
        co_return false;
    // The plain pointer is used only to start the call and never after a wait.
    CrmApi* api = m_session->api();
    const json::object changes = form->changes();
    const auto text = [&](const char* key) { return toQString(changes.at(key).as_string()); };
    bool sent = false;
    // Creating sends the four texts one by one and no active flag. Updating sends the whole
    // object, which includes the flag.
    if (form->isNew())
        sent = co_await finishChange(
            thenSay(api->createLocation(text("name"), text("address"), text("phone"), text("workHours")),
                    QStringLiteral("Филиал создан")));
    else
        sent = co_await finishChange(
            thenSay(api->updateLocation(m_branchId, changes), QStringLiteral("Филиал обновлён")));
    if (!self || !form)
        co_return sent;
    if (sent) {
        if (form == m_locationForm)
            discardLocation();
    } else {
        Q_EMIT locationDialogRequested();
    }
    co_return sent;
}

QCoro::Task<bool> TeamOperations::submitRevoke() {
    if (m_invitationId.isEmpty() || !m_session || !m_session->api())
        co_return false;
    // Copied first, because discardRevoke() clears m_invitationId. Clearing it before the wait
    // also means that a second submit meanwhile finds no id and returns false.
    const QString id = m_invitationId;
    discardRevoke();
    // A failure says why in the message bar; there is nothing typed to bring back.
    co_return co_await finishChange(
        thenSay(m_session->api()->revokeTeamInvitation(id), QStringLiteral("Приглашение отозвано")));
}

} // namespace veldorn
