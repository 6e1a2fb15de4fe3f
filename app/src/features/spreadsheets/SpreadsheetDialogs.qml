import QtQuick
import Veldorn.Sections
import Veldorn.Spreadsheets
import Veldorn.Workspace

// The "Таблицы" section's dialogs: opened by the section's commands, saved through the session, and
// brought back with what was typed when a save does not succeed.
Item {
    id: dialogs
    required property WorkspaceSession workspaceSession
    required property SectionState sectionState
    readonly property alias spreadsheets: spreadsheetsState
    readonly property alias nameDialog: nameDialog
    readonly property alias editorDialog: editorDialog

    SpreadsheetsState {
        id: spreadsheetsState
        session: dialogs.workspaceSession
        onNameDialogRequested: {
            nameDialog.form = spreadsheetsState.nameForm
            nameDialog.open()
        }
        onEditorRequested: {
            editorDialog.form = spreadsheetsState.editorForm
            editorDialog.open()
        }
    }
    Connections {
        target: dialogs.sectionState
        function onCommandRequested(name, argument) { spreadsheetsState.run(name, argument) }
    }
    NameDialog {
        id: nameDialog
        onSaveRequested: spreadsheetsState.acceptName()
        onCancelled: spreadsheetsState.discardName()
    }
    SpreadsheetEditorDialog {
        id: editorDialog
        onSaveRequested: spreadsheetsState.acceptEditor()
        onCancelled: spreadsheetsState.discardEditor()
    }
}
