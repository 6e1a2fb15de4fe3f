import QtQuick
import Veldorn.Stock
import Veldorn.Ui

// The dialog that records a movement of one catalogue item. The amount's bounds, its label and the
// receipt's cost field follow the chosen kind, as the section's StockMovementDialogState says.
CrmDialog {
    id: dialog
    objectName: "stockMovementDialog"
    property StockMovementDialogState form
    property bool accepting: false
    signal saveRequested()
    signal cancelled()
    dialogWidth: 480
    title: form ? form.title : ""

    onOpened: { accepting = false; amountField.input.forceActiveFocus() }
    onClosed: if (!accepting) cancelled()

    function trySave() {
        if (!form || !form.validate())
            return
        accepting = true
        close()
        saveRequested()
    }

    CrmText {
        objectName: "movementStockLine"
        text: dialog.form ? dialog.form.stockLine : ""
        muted: true
    }
    CrmComboBox {
        objectName: "movementKind"
        width: parent.width
        label: "Операция *"
        model: dialog.form ? dialog.form.kindLabels : []
        currentIndex: dialog.form ? dialog.form.kindIndex : -1
        onActivated: (index) => dialog.form.kindIndex = index
    }
    CrmTextField {
        id: amountField
        objectName: "movementAmount"
        width: parent.width
        label: dialog.form ? dialog.form.amountLabel : ""
        inputMethodHints: Qt.ImhDigitsOnly
        text: dialog.form ? dialog.form.amount : ""
        errorText: dialog.form ? dialog.form.amountError : ""
        onTextChanged: if (dialog.form) dialog.form.amount = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "movementCost"
        width: parent.width
        visible: dialog.form ? dialog.form.takesCost : false
        label: "Новая себестоимость, ₽"
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        text: dialog.form ? dialog.form.cost : ""
        errorText: dialog.form ? dialog.form.costError : ""
        onTextChanged: if (dialog.form) dialog.form.cost = text
        onAccepted: dialog.trySave()
    }
    CrmTextArea {
        objectName: "movementReason"
        width: parent.width
        label: "Основание *"
        minLines: 2
        maxLines: 2
        text: dialog.form ? dialog.form.reason : ""
        errorText: dialog.form ? dialog.form.reasonError : ""
        onTextChanged: if (dialog.form) dialog.form.reason = text
    }

    actions: [
        CrmTextButton { objectName: "movementCancel"; text: "Отмена"; onClicked: dialog.close() },
        CrmButton { objectName: "movementSave"; text: "Сохранить движение"; iconGlyph: CrmIcons.save; onClicked: dialog.trySave() }
    ]
}
