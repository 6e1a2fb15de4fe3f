import QtQuick
import Veldorn.Auth
import QtQuick.Controls.Basic
import Veldorn.Ui
import Veldorn.Api

// Asks the server to e-mail a password-reset link. Closes by its buttons or a click beside it, in
// every state.
CrmDialog {
    id: dialog
    objectName: "passwordResetDialog"
    required property CrmApi api
    property string initialEmail
    readonly property alias resetState: reset
    dialogWidth: 390
    iconGlyph: reset.sent ? CrmIcons.mailCheck : CrmIcons.lockReset
    title: reset.sent ? "Проверьте почту" : "Восстановление пароля"

    PasswordResetDialogState {
        id: reset
        api: dialog.api
        email: dialog.initialEmail
    }

    onOpened: if (!reset.sent) emailField.input.forceActiveFocus()

    CrmText {
        width: parent.width
        text: reset.sent ? "Если аккаунт существует, мы отправили ссылку для смены пароля."
                         : "Укажите email, который используется для входа."
        textStyle: CrmText.Body
        wrapMode: Text.Wrap
    }
    Item { width: 1; height: 4; visible: !reset.sent }
    CrmTextField {
        id: emailField
        objectName: "resetEmailField"
        visible: !reset.sent
        width: parent.width
        label: "Email *"
        text: dialog.initialEmail
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        errorText: reset.emailError
        onTextChanged: reset.email = text
        onAccepted: if (!reset.busy) reset.submit()
    }
    CrmText {
        objectName: "resetError"
        visible: !reset.sent && reset.error !== ""
        width: parent.width
        text: reset.error
        color: CrmTheme.error
        textStyle: CrmText.Label
        wrapMode: Text.Wrap
    }

    actions: [
        CrmTextButton {
            objectName: "resetCancel"
            visible: !reset.sent
            text: "Отмена"
            enabled: !reset.busy
            onClicked: dialog.close()
        },
        CrmButton {
            objectName: "resetSubmit"
            visible: !reset.sent
            text: reset.busy ? "Отправляем..." : "Отправить ссылку"
            enabled: !reset.busy
            onClicked: reset.submit()
        },
        CrmButton {
            objectName: "resetDone"
            visible: reset.sent
            text: "Понятно"
            onClicked: dialog.close()
        }
    ]
}
