import QtQuick
import Veldorn.Orders
import QtQuick.Controls.Basic
import Veldorn.Ui

// The new-order dialog. Its texts live in the board's NewOrderDialogState, so a failed save can bring
// the dialog back with them.
CrmDialog {
    id: dialog
    objectName: "newOrderDialog"
    property NewOrderDialogState form
    property bool accepting: false
    signal saveRequested()
    signal cancelled()
    dialogWidth: 620
    title: form ? form.title : ""

    onOpened: { accepting = false; clientField.input.forceActiveFocus() }
    onClosed: if (!accepting) cancelled()

    function trySave() {
        if (!form || !form.validate())
            return
        accepting = true
        close()
        saveRequested()
    }

    CrmTextField {
        id: clientField
        objectName: "newClientName"
        width: parent.width
        label: "Имя клиента *"
        placeholder: "Фамилия, имя, отчество"
        text: dialog.form ? dialog.form.clientName : ""
        errorText: dialog.form ? dialog.form.clientNameError : ""
        onTextChanged: if (dialog.form) dialog.form.clientName = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "newPhone"
        width: parent.width
        label: "Телефон *"
        placeholder: "+7 900 000-00-00"
        inputMethodHints: Qt.ImhDialableCharactersOnly
        text: dialog.form ? dialog.form.phone : ""
        errorText: dialog.form ? dialog.form.phoneError : ""
        onTextChanged: if (dialog.form) dialog.form.phone = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "newDevice"
        width: parent.width
        label: "Устройство *"
        placeholder: "Например, iPhone 16 Pro"
        text: dialog.form ? dialog.form.device : ""
        errorText: dialog.form ? dialog.form.deviceError : ""
        onTextChanged: if (dialog.form) dialog.form.device = text
        onAccepted: dialog.trySave()
    }
    CrmTextArea {
        objectName: "newMalfunction"
        width: parent.width
        label: "Неисправность *"
        placeholder: "Опишите проблему"
        maxLines: 3
        text: dialog.form ? dialog.form.malfunction : ""
        errorText: dialog.form ? dialog.form.malfunctionError : ""
        onTextChanged: if (dialog.form) dialog.form.malfunction = text
    }
    CrmTextField {
        objectName: "newSerial"
        width: parent.width
        label: "Серийный номер"
        text: dialog.form ? dialog.form.serialNumber : ""
        onTextChanged: if (dialog.form) dialog.form.serialNumber = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "newAmount"
        width: parent.width
        label: "Согласованная сумма, ₽"
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        text: dialog.form ? dialog.form.amount : ""
        errorText: dialog.form ? dialog.form.amountError : ""
        onTextChanged: if (dialog.form) dialog.form.amount = text
        onAccepted: dialog.trySave()
    }
    CrmText {
        text: "* Обязательные поля"
        color: CrmTheme.error
        textStyle: CrmText.Small
    }

    actions: [
        CrmTextButton { objectName: "newOrderCancel"; text: "Отмена"; onClicked: dialog.close() },
        CrmButton { objectName: "newOrderSave"; text: "Сохранить заказ"; iconGlyph: CrmIcons.save; onClicked: dialog.trySave() }
    ]
}
