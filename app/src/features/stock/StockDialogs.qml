import QtQuick
import Veldorn.Workspace
import Veldorn.Stock

// The stock section's dialogs over its StockSectionState: opened by the section's commands, and again
// with what was typed when a save does not succeed.
Item {
    id: dialogs
    required property WorkspaceSession workspace
    readonly property alias stockState: stockState
    readonly property alias itemDialog: itemDialog
    readonly property alias movementDialog: movementDialog

    // True when the command was the stock section's.
    function run(name, argument) { return stockState.run(name, argument) }

    StockSectionState {
        id: stockState
        session: dialogs.workspace
    }
    Connections {
        target: stockState
        function onStockItemDialogRequested() {
            itemDialog.form = stockState.itemForm
            itemDialog.open()
        }
        function onMovementDialogRequested() {
            movementDialog.form = stockState.movementForm
            movementDialog.open()
        }
    }
    StockItemDialog {
        id: itemDialog
        onSaveRequested: stockState.acceptStockItem()
        onCancelled: stockState.discardStockItem()
    }
    StockMovementDialog {
        id: movementDialog
        onSaveRequested: stockState.acceptMovement()
        onCancelled: stockState.discardMovement()
    }
}
