import QtQuick
import Veldorn.Team
import Veldorn.Ui

// "Пригласить сотрудника": the e-mail takes the focus; the role starts as the manager.
CrmDialog {
    id: dialog
    objectName: "teamInviteDialog"
    property TeamInviteDialogState form
    property bool accepting: false
    signal inviteRequested()
    signal cancelled()
    title: "Пригласить сотрудника"

    onOpened: { accepting = false; inviteEmail.input.forceActiveFocus() }
    onClosed: if (!accepting) cancelled()

    function tryInvite() {
        if (!form || !form.validate())
            return
        accepting = true
        close()
        inviteRequested()
    }

    CrmTextField {
        id: inviteEmail
        objectName: "inviteEmail"
        width: parent.width
        label: "Email *"
        inputMethodHints: Qt.ImhEmailCharactersOnly
        text: dialog.form ? dialog.form.email : ""
        errorText: dialog.form ? dialog.form.emailError : ""
        onTextChanged: if (dialog.form) dialog.form.email = text
        onAccepted: dialog.tryInvite()
    }
    CrmComboBox {
        objectName: "inviteRole"
        width: parent.width
        label: "Роль *"
        model: dialog.form ? dialog.form.roleLabels : []
        currentIndex: dialog.form ? dialog.form.roleIndex : -1
        onActivated: (index) => dialog.form.roleIndex = index
    }

    actions: [
        CrmTextButton { objectName: "inviteCancel"; text: "Отмена"; onClicked: dialog.close() },
        CrmButton { objectName: "inviteSend"; text: "Пригласить"; onClicked: dialog.tryInvite() }
    ]
}
