import QtQuick
import Veldorn.Team
import Veldorn.Ui

// Asks before an open invitation is revoked: its link stops working at once.
CrmDialog {
    id: dialog
    objectName: "revokeInvitationDialog"
    property string email
    property bool accepting: false
    signal revokeRequested()
    signal cancelled()
    title: "Отозвать приглашение"

    onOpened: accepting = false
    onClosed: if (!accepting) cancelled()

    CrmText {
        objectName: "revokeText"
        width: parent.width
        wrapMode: Text.Wrap
        text: "Приглашение для " + (dialog.email !== "" ? dialog.email : "сотрудника")
              + " будет отозвано: ссылка из письма перестанет действовать."
    }

    actions: [
        CrmTextButton { objectName: "revokeCancel"; text: "Отмена"; onClicked: dialog.close() },
        CrmButton {
            objectName: "revokeConfirm"
            text: "Отозвать приглашение"
            onClicked: { dialog.accepting = true; dialog.close(); dialog.revokeRequested() }
        }
    ]
}
