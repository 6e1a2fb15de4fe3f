import QtQuick
import Veldorn.Orders

// The two order dialogs of the board. They live as long as the workspace page, so a save that fails
// after the user moved to another section still brings its dialog back with what was typed.
Item {
    id: dialogs
    required property OrdersBoardState boardState
    readonly property alias newOrderDialog: newOrderDialog
    readonly property alias editorDialog: editorDialog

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
}
