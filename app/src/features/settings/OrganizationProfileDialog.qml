import QtQuick
import Veldorn.Ui
import Veldorn.Settings

// The organisation's details; the name's rule and the record are OrganizationProfileDialogState's.
CrmDialog {
    id: dialog
    objectName: "organizationProfileDialog"
    property OrganizationProfileDialogState form
    property bool accepting: false
    signal saveRequested()
    signal cancelled()
    dialogWidth: 520
    title: "Реквизиты организации"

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
        objectName: "profileName"
        width: parent.width
        label: "Название *"
        text: dialog.form ? dialog.form.name : ""
        errorText: dialog.form ? dialog.form.nameError : ""
        onTextChanged: if (dialog.form) dialog.form.name = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "profileTagline"
        width: parent.width
        label: "Описание"
        text: dialog.form ? dialog.form.tagline : ""
        onTextChanged: if (dialog.form) dialog.form.tagline = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "profileAddress"
        width: parent.width
        label: "Адрес"
        text: dialog.form ? dialog.form.address : ""
        onTextChanged: if (dialog.form) dialog.form.address = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "profilePhone"
        width: parent.width
        label: "Телефон"
        inputMethodHints: Qt.ImhDialableCharactersOnly
        text: dialog.form ? dialog.form.phone : ""
        onTextChanged: if (dialog.form) dialog.form.phone = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "profileWorkHours"
        width: parent.width
        label: "Режим работы"
        text: dialog.form ? dialog.form.workHours : ""
        onTextChanged: if (dialog.form) dialog.form.workHours = text
        onAccepted: dialog.trySave()
    }

    actions: [
        CrmTextButton { objectName: "profileCancel"; text: "Отмена"; onClicked: dialog.close() },
        CrmButton { objectName: "profileSave"; text: "Сохранить"; iconGlyph: CrmIcons.save; onClicked: dialog.trySave() }
    ]
}
