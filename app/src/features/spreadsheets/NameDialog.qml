import QtQuick
import Veldorn.Ui
import Veldorn.Spreadsheets

// Asks for one name; the rule and the trimmed result are NameDialogState's.
CrmDialog {
    id: dialog
    objectName: "nameDialog"
    property NameDialogState form
    property bool accepting: false
    signal saveRequested()
    signal cancelled()
    title: form ? form.title : ""

    onOpened: {
        accepting = false
        nameField.input.forceActiveFocus()
    }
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
        objectName: "nameDialogField"
        width: parent.width
        label: dialog.form ? dialog.form.label : ""
        text: dialog.form ? dialog.form.text : ""
        errorText: dialog.form ? dialog.form.error : ""
        onTextChanged: if (dialog.form) dialog.form.text = text
        onAccepted: dialog.trySave()
    }

    actions: [
        CrmTextButton { objectName: "nameDialogCancel"; text: "Отмена"; onClicked: dialog.close() },
        CrmButton { objectName: "nameDialogSave"; text: "Сохранить"; iconGlyph: CrmIcons.save; onClicked: dialog.trySave() }
    ]
}
