import QtQuick
import Veldorn.Sections
import Veldorn.Settings
import Veldorn.Workspace

// The "Настройки" section's dialog: opened by the section's command, saved through the session, and
// brought back with what was typed when a save does not succeed.
Item {
    id: dialogs
    required property WorkspaceSession workspaceSession
    required property SectionState sectionState
    readonly property alias settings: settingsState
    readonly property alias profileDialog: profileDialog

    SettingsState {
        id: settingsState
        session: dialogs.workspaceSession
        onProfileDialogRequested: {
            profileDialog.form = settingsState.profileForm
            profileDialog.open()
        }
    }
    Connections {
        target: dialogs.sectionState
        function onCommandRequested(name, argument) { settingsState.run(name, argument) }
    }
    OrganizationProfileDialog {
        id: profileDialog
        onSaveRequested: settingsState.acceptProfile()
        onCancelled: settingsState.discardProfile()
    }
}
