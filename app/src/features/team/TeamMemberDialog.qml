import QtQuick
import Veldorn.Team
import Veldorn.Ui

// "Сотрудник": the role and the access switch appear only when they may be changed; the current
// password only when the user changes their own address.
CrmDialog {
    id: dialog
    objectName: "teamMemberDialog"
    property TeamMemberDialogState form
    property bool accepting: false
    signal saveRequested()
    signal cancelled()
    title: "Сотрудник"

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
        objectName: "memberName"
        width: parent.width
        label: "Имя *"
        text: dialog.form ? dialog.form.name : ""
        errorText: dialog.form ? dialog.form.nameError : ""
        onTextChanged: if (dialog.form) dialog.form.name = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "memberEmail"
        width: parent.width
        label: "Email *"
        inputMethodHints: Qt.ImhEmailCharactersOnly
        text: dialog.form ? dialog.form.email : ""
        errorText: dialog.form ? dialog.form.emailError : ""
        onTextChanged: if (dialog.form) dialog.form.email = text
        onAccepted: dialog.trySave()
    }
    // Changing one's own address takes the current password: the address is where reset links go.
    CrmTextField {
        objectName: "memberPassword"
        width: parent.width
        visible: dialog.form ? dialog.form.passwordNeeded : false
        label: "Текущий пароль *"
        echoMode: TextInput.Password
        text: dialog.form ? dialog.form.password : ""
        errorText: dialog.form ? dialog.form.passwordError : ""
        onTextChanged: if (dialog.form) dialog.form.password = text
        onAccepted: dialog.trySave()
    }
    CrmText {
        width: parent.width
        visible: dialog.form ? dialog.form.emailChanging : false
        wrapMode: Text.Wrap
        color: CrmTheme.onSurfaceVariant
        textStyle: CrmText.Small
        text: "Новый email начнёт действовать после перехода по ссылке из письма, отправленного на него."
    }
    CrmTextField {
        objectName: "memberPhone"
        width: parent.width
        label: "Телефон"
        inputMethodHints: Qt.ImhDialableCharactersOnly
        text: dialog.form ? dialog.form.phone : ""
        onTextChanged: if (dialog.form) dialog.form.phone = text
        onAccepted: dialog.trySave()
    }
    CrmComboBox {
        objectName: "memberRole"
        width: parent.width
        visible: dialog.form ? dialog.form.canChangeAccess : false
        label: "Роль *"
        model: dialog.form ? dialog.form.roleLabels : []
        currentIndex: dialog.form ? dialog.form.roleIndex : -1
        onActivated: (index) => dialog.form.roleIndex = index
    }
    Column {
        width: parent.width
        visible: dialog.form ? dialog.form.canChangeAccess : false
        CrmSwitch {
            objectName: "memberActive"
            text: "Доступ сотрудника"
            checked: dialog.form ? dialog.form.active : false
            onToggled: dialog.form.active = checked
        }
        CrmText {
            text: dialog.form && dialog.form.active ? "Активен" : "Отключён"
            color: CrmTheme.onSurfaceVariant
            textStyle: CrmText.Small
        }
    }

    actions: [
        CrmTextButton { objectName: "memberCancel"; text: "Отмена"; onClicked: dialog.close() },
        CrmButton { objectName: "memberSave"; text: "Сохранить сотрудника"; iconGlyph: CrmIcons.save; onClicked: dialog.trySave() }
    ]
}
