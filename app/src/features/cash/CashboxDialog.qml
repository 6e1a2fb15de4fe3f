import QtQuick
import Veldorn.Cash
import Veldorn.Ui

// The dialog that creates a cashbox. Its texts live in the section's CashboxDialogState.
CrmDialog {
    id: dialog
    objectName: "cashboxDialog"
    property CashboxDialogState form
    property bool accepting: false
    signal saveRequested()
    signal cancelled()
    title: "Новая касса"

    onOpened: { accepting = false; nameField.input.forceActiveFocus() }
    onClosed: if (!accepting) cancelled()

    function trySave() {
        if (!form || !form.validate())
            return
        accepting = true
        close()
        saveRequested()
    }

    CrmTextField {
        id: nameField
        objectName: "cashboxName"
        width: parent.width
        label: "Название *"
        text: dialog.form ? dialog.form.name : ""
        errorText: dialog.form ? dialog.form.nameError : ""
        onTextChanged: if (dialog.form) dialog.form.name = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "cashboxOpening"
        width: parent.width
        label: "Начальный остаток, ₽"
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        text: dialog.form ? dialog.form.opening : ""
        errorText: dialog.form ? dialog.form.openingError : ""
        onTextChanged: if (dialog.form) dialog.form.opening = text
        onAccepted: dialog.trySave()
    }

    actions: [
        CrmTextButton { objectName: "cashboxCancel"; text: "Отмена"; onClicked: dialog.close() },
        CrmButton { objectName: "cashboxSave"; text: "Создать кассу"; iconGlyph: CrmIcons.wallet; onClicked: dialog.trySave() }
    ]
}
