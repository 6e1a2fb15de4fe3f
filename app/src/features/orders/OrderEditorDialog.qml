import QtQuick
import Veldorn.Orders
import QtQuick.Controls.Basic
import Veldorn.Ui

// The order editor. Every field is disabled in a read-only workspace, where only "Закрыть" remains.
// The amount of an order with items is their total, shown read-only with a note.
CrmDialog {
    id: dialog
    objectName: "orderEditorDialog"
    property OrderEditorDialogState form
    property bool accepting: false
    readonly property bool editable: form ? !form.readOnly : false
    signal saveRequested()
    signal cancelled()
    dialogWidth: 650
    title: form ? form.title : ""

    onOpened: accepting = false
    onClosed: if (!accepting) cancelled()

    function trySave() {
        if (!editable || !form.validate())
            return
        accepting = true
        close()
        saveRequested()
    }

    CrmComboBox {
        objectName: "editorStatus"
        width: parent.width
        label: "Статус *"
        enabled: dialog.editable
        model: OrderDisplay.statusLabels
        currentIndex: dialog.form ? dialog.form.statusIndex : -1
        displayText: currentIndex < 0 ? "" : currentText
        onActivated: (index) => dialog.form.statusIndex = index
    }
    CrmTextField {
        objectName: "editClientName"
        width: parent.width
        enabled: dialog.editable
        label: "Имя клиента *"
        text: dialog.form ? dialog.form.clientName : ""
        errorText: dialog.form ? dialog.form.clientNameError : ""
        onTextChanged: if (dialog.form) dialog.form.clientName = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "editPhone"
        width: parent.width
        enabled: dialog.editable
        label: "Телефон *"
        inputMethodHints: Qt.ImhDialableCharactersOnly
        text: dialog.form ? dialog.form.phone : ""
        errorText: dialog.form ? dialog.form.phoneError : ""
        onTextChanged: if (dialog.form) dialog.form.phone = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "editDevice"
        width: parent.width
        enabled: dialog.editable
        label: "Устройство *"
        text: dialog.form ? dialog.form.device : ""
        errorText: dialog.form ? dialog.form.deviceError : ""
        onTextChanged: if (dialog.form) dialog.form.device = text
        onAccepted: dialog.trySave()
    }
    CrmTextArea {
        objectName: "editMalfunction"
        width: parent.width
        enabled: dialog.editable
        label: "Неисправность *"
        maxLines: 3
        text: dialog.form ? dialog.form.malfunction : ""
        errorText: dialog.form ? dialog.form.malfunctionError : ""
        onTextChanged: if (dialog.form) dialog.form.malfunction = text
    }
    CrmTextField {
        objectName: "editSerial"
        width: parent.width
        enabled: dialog.editable
        label: "Серийный номер"
        text: dialog.form ? dialog.form.serialNumber : ""
        onTextChanged: if (dialog.form) dialog.form.serialNumber = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "editAmount"
        width: parent.width
        enabled: dialog.editable
        // An order with items has their total as its amount: shown, never typed over.
        readOnly: dialog.form ? dialog.form.amountFromItems : false
        label: "Сумма, ₽"
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        text: dialog.form ? dialog.form.amount : ""
        errorText: dialog.form ? dialog.form.amountError : ""
        onTextChanged: if (dialog.form) dialog.form.amount = text
        onAccepted: dialog.trySave()
    }
    CrmText {
        objectName: "editAmountNote"
        width: parent.width
        visible: text !== ""
        text: dialog.form ? dialog.form.amountNote : ""
        color: CrmTheme.onSurfaceVariant
        textStyle: CrmText.Small
        wrapMode: Text.Wrap
    }

    actions: [
        CrmTextButton { objectName: "editorClose"; visible: !dialog.editable; text: "Закрыть"; onClicked: dialog.close() },
        CrmTextButton { objectName: "editorCancel"; visible: dialog.editable; text: "Отмена"; onClicked: dialog.close() },
        CrmButton { objectName: "editorSave"; visible: dialog.editable; text: "Сохранить изменения"; iconGlyph: CrmIcons.save; onClicked: dialog.trySave() }
    ]
}
