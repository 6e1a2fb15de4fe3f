import QtQuick
import Veldorn.Workspace
import Veldorn.Cash

// The cash section's dialogs over its CashSectionState: opened by the section's commands, and again
// with what was typed when a save does not succeed.
Item {
    id: dialogs
    required property WorkspaceSession workspace
    readonly property alias cashState: cashState
    readonly property alias cashboxDialog: cashboxDialog
    readonly property alias paymentDialog: paymentDialog

    // True when the command was the cash section's.
    function run(name, argument) { return cashState.run(name, argument) }

    CashSectionState {
        id: cashState
        session: dialogs.workspace
    }
    Connections {
        target: cashState
        function onCashboxDialogRequested() {
            cashboxDialog.form = cashState.cashboxForm
            cashboxDialog.open()
        }
        function onPaymentDialogRequested() {
            paymentDialog.form = cashState.paymentForm
            paymentDialog.open()
        }
    }
    CashboxDialog {
        id: cashboxDialog
        onSaveRequested: cashState.acceptCashbox()
        onCancelled: cashState.discardCashbox()
    }
    PaymentEditorDialog {
        id: paymentDialog
        onSaveRequested: cashState.acceptPayment()
        onCancelled: cashState.discardPayment()
    }
}
