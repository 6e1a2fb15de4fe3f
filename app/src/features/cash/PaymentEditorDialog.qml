import QtQuick
import Veldorn.Cash
import Veldorn.Ui

// The new-payment dialog. Its texts and choices live in the section's PaymentEditorDialogState; the
// order is chosen in a searchable picker over the whole book.
CrmDialog {
    id: dialog
    objectName: "paymentDialog"
    property PaymentEditorDialogState form
    property bool accepting: false
    signal saveRequested()
    signal cancelled()
    dialogWidth: 560
    title: "Новый платёж"

    onOpened: { accepting = false; amountField.input.forceActiveFocus() }
    onClosed: if (!accepting) cancelled()

    function trySave() {
        if (!form || !form.validate())
            return
        accepting = true
        close()
        saveRequested()
    }

    Row {
        width: parent.width
        spacing: 12
        CrmComboBox {
            objectName: "paymentDirection"
            width: (parent.width - parent.spacing) / 2
            label: "Операция *"
            model: dialog.form ? dialog.form.directionLabels : []
            currentIndex: dialog.form ? dialog.form.directionIndex : -1
            onActivated: (index) => dialog.form.directionIndex = index
        }
        CrmTextField {
            id: amountField
            objectName: "paymentAmount"
            width: (parent.width - parent.spacing) / 2
            label: "Сумма, ₽ *"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            text: dialog.form ? dialog.form.amount : ""
            errorText: dialog.form ? dialog.form.amountError : ""
            onTextChanged: if (dialog.form) dialog.form.amount = text
            onAccepted: dialog.trySave()
        }
    }
    CrmComboBox {
        objectName: "paymentCashbox"
        width: parent.width
        label: "Касса *"
        model: dialog.form ? dialog.form.cashboxLabels : []
        currentIndex: dialog.form ? dialog.form.cashboxIndex : -1
        onActivated: (index) => dialog.form.cashboxIndex = index
    }
    CrmComboBox {
        objectName: "paymentMethod"
        width: parent.width
        label: "Способ *"
        model: dialog.form ? dialog.form.methodLabels : []
        currentIndex: dialog.form ? dialog.form.methodIndex : -1
        onActivated: (index) => dialog.form.methodIndex = index
    }
    CrmTextField {
        objectName: "paymentBasis"
        width: parent.width
        label: "Основание *"
        text: dialog.form ? dialog.form.basis : ""
        errorText: dialog.form ? dialog.form.basisError : ""
        onTextChanged: if (dialog.form) dialog.form.basis = text
        onAccepted: dialog.trySave()
    }
    OrderPicker {
        objectName: "paymentOrder"
        width: parent.width
        model: dialog.form ? dialog.form.orders : null
        chosen: dialog.form ? dialog.form.orderLabel : ""
        onPicked: (row) => dialog.form.chooseOrder(row)
    }

    actions: [
        CrmTextButton { objectName: "paymentCancel"; text: "Отмена"; onClicked: dialog.close() },
        CrmButton { objectName: "paymentSave"; text: "Сохранить платёж"; iconGlyph: CrmIcons.save; onClicked: dialog.trySave() }
    ]
}
