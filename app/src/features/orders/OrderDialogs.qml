import QtQuick
import Veldorn.Orders

// The order dialogs of the board and its CSV import dialog. They live as long as the workspace page, so a save that fails
// after the user moved to another section still brings its dialog back with what was typed.
Item {
    id: dialogs
    required property OrdersBoardState boardState
    readonly property alias newOrderDialog: newOrderDialog
    readonly property alias editorDialog: editorDialog
    readonly property alias csvImportDialog: csvImportDialog

    Connections {
        target: dialogs.boardState
        function onNewOrderDialogRequested() {
            newOrderDialog.form = dialogs.boardState.newOrderForm
            newOrderDialog.open()
        }
        function onOrderEditorRequested() {
            editorDialog.form = dialogs.boardState.editorForm
            editorDialog.open()
        }
        function onCsvImportDialogRequested() {
            csvImportDialog.form = dialogs.boardState.csvImportForm
            csvImportDialog.open()
        }
    }
    NewOrderDialog {
        id: newOrderDialog
        onSaveRequested: dialogs.boardState.acceptNewOrder()
        onCancelled: dialogs.boardState.discardNewOrder()
    }
    OrderEditorDialog {
        id: editorDialog
        onSaveRequested: dialogs.boardState.acceptEditedOrder()
        onCancelled: dialogs.boardState.discardEditor()
    }
    CsvImportDialog {
        id: csvImportDialog
        onImportRequested: dialogs.boardState.acceptCsvImport()
        onCancelled: dialogs.boardState.discardCsvImport()
    }
}
