import QtQuick
import Veldorn.Team
import Veldorn.Workspace

// The team section's dialogs and the operations behind them. They live as long as the workspace page,
// so a change that fails after the user moved on still brings its dialog back with what was typed.
Item {
    id: teamDialogs
    required property WorkspaceSession session
    readonly property alias operations: teamOperations
    readonly property alias inviteDialog: inviteDialog
    readonly property alias memberDialog: memberDialog
    readonly property alias locationDialog: locationDialog
    readonly property alias revokeDialog: revokeDialog

    // A section command; false when it is not the team's.
    function run(name, argument) { return teamOperations.run(name, argument) }

    TeamOperations {
        id: teamOperations
        session: teamDialogs.session
        onInviteDialogRequested: { inviteDialog.form = inviteForm; inviteDialog.open() }
        onMemberDialogRequested: { memberDialog.form = memberForm; memberDialog.open() }
        onLocationDialogRequested: { locationDialog.form = locationForm; locationDialog.open() }
        onRevokeDialogRequested: { revokeDialog.email = revokeEmail; revokeDialog.open() }
    }
    TeamInviteDialog {
        id: inviteDialog
        onInviteRequested: teamOperations.acceptInvite()
        onCancelled: teamOperations.discardInvite()
    }
    TeamMemberDialog {
        id: memberDialog
        onSaveRequested: teamOperations.acceptMember()
        onCancelled: teamOperations.discardMember()
    }
    LocationDialog {
        id: locationDialog
        onSaveRequested: teamOperations.acceptLocation()
        onCancelled: teamOperations.discardLocation()
    }
    RevokeInvitationDialog {
        id: revokeDialog
        onRevokeRequested: teamOperations.acceptRevoke()
        onCancelled: teamOperations.discardRevoke()
    }
}
