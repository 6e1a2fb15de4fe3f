import QtQuick
import Veldorn.Team
import Veldorn.Ui

// "Новый филиал" or "Филиал"; the active switch only when editing.
CrmDialog {
    id: dialog
    objectName: "locationDialog"
    property LocationDialogState form
    property bool accepting: false
    signal saveRequested()
    signal cancelled()
    title: form ? form.title : ""

    onOpened: accepting = false
    onClosed: if (!accepting) cancelled()

    function trySave() {
        if (!form || !form.validate())
            return
        accepting = true
        close()
        saveRequested()
    }

    CrmTextField {
        objectName: "locationName"
        width: parent.width
        label: "Название *"
        text: dialog.form ? dialog.form.name : ""
        errorText: dialog.form ? dialog.form.nameError : ""
        onTextChanged: if (dialog.form) dialog.form.name = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "locationAddress"
        width: parent.width
        label: "Адрес"
        text: dialog.form ? dialog.form.address : ""
        onTextChanged: if (dialog.form) dialog.form.address = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "locationPhone"
        width: parent.width
        label: "Телефон"
        inputMethodHints: Qt.ImhDialableCharactersOnly
        text: dialog.form ? dialog.form.phone : ""
        onTextChanged: if (dialog.form) dialog.form.phone = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "locationWorkHours"
        width: parent.width
        label: "Режим работы"
        text: dialog.form ? dialog.form.workHours : ""
        onTextChanged: if (dialog.form) dialog.form.workHours = text
        onAccepted: dialog.trySave()
    }
    CrmSwitch {
        objectName: "locationActive"
        visible: dialog.form ? !dialog.form.isNew : false
        text: "Филиал активен"
        checked: dialog.form ? dialog.form.active : true
        onToggled: dialog.form.active = checked
    }

    actions: [
        CrmTextButton { objectName: "locationCancel"; text: "Отмена"; onClicked: dialog.close() },
        CrmButton { objectName: "locationSave"; text: dialog.form ? dialog.form.confirmText : ""; onClicked: dialog.trySave() }
    ]
}
