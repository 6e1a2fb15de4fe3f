import QtQuick
import Veldorn.Auth
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Veldorn.Ui
import Veldorn.Api

// The sign-in and registration screen. The form's behaviour lives in AuthPageState.
Item {
    id: page
    objectName: "authPage"
    required property CrmApi api
    property bool isDark: false
    readonly property bool wide: width >= Breakpoints.split
    readonly property alias form: form
    signal toggleTheme()
    signal signedIn(string email, string userName)

    AuthPageState {
        id: form
        api: page.api
        onSignedIn: (email, userName) => page.signedIn(email, userName)
    }

    function openPasswordReset() {
        const dialog = resetDialog.createObject(page, { api: page.api, initialEmail: emailField.text.trim() })
        dialog.closed.connect(function() { if (dialog) dialog.destroy() })
        dialog.open()
    }

    Component {
        id: resetDialog
        PasswordResetDialog {}
    }

    Row {
        anchors.fill: parent
        AuthHero {
            visible: page.wide
            width: page.wide ? page.width * 11 / 20 : 0
            height: parent.height
        }
        Rectangle {
            id: panel
            width: page.wide ? page.width * 9 / 20 : page.width
            height: parent.height
            color: CrmTheme.pageBackground
            Flickable {
                id: scroller
                anchors.fill: parent
                anchors.margins: page.wide ? 36 : 16
                contentWidth: width
                contentHeight: Math.max(height, card.height + 8)
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.vertical: ScrollBar {}

                DropShadow {
                    anchors.fill: card
                    source: card
                    verticalOffset: 12
                    radius: 32
                    samples: 33
                    color: Qt.rgba(0.1, 0.05, 0.15, CrmTheme.dark ? 0.4 : 0.10)
                }
                Rectangle {
                    id: card
                    objectName: "authCard"
                    width: Math.min(460, scroller.width)
                    height: cardColumn.implicitHeight + 68
                    x: (scroller.width - width) / 2
                    y: Math.max(0, (scroller.height - height) / 2)
                    color: CrmTheme.surface
                    radius: 16
                    border.width: 1
                    border.color: CrmTheme.outline

                    Column {
                        id: cardColumn
                        anchors.fill: parent
                        anchors.margins: 34
                        spacing: 16

                        Rectangle {
                            width: 48
                            height: 48
                            radius: 13
                            color: CrmTheme.primaryContainer
                            CrmIcon { anchors.centerIn: parent; glyph: CrmIcons.group; color: CrmTheme.primary; size: 26 }
                        }
                        Column {
                            width: parent.width
                            spacing: 6
                            CrmText {
                                objectName: "authTitle"
                                width: parent.width
                                text: form.mode === AuthPageState.Login ? "Вход в CRM" : "Создание аккаунта"
                                textStyle: CrmText.Display
                                strong: true
                                wrapMode: Text.Wrap
                            }
                            CrmText {
                                width: parent.width
                                text: form.mode === AuthPageState.Login ? "Продолжите работу со своим сервисом"
                                                                        : "После регистрации создадим отдельную CRM"
                                muted: true
                                textStyle: CrmText.Body
                                wrapMode: Text.Wrap
                            }
                        }
                        ModeSwitch {
                            objectName: "modeSwitch"
                            width: parent.width
                            mode: form.mode
                            onModeChosen: (mode) => form.setMode(mode)
                        }

                        Column {
                            width: parent.width
                            spacing: 6
                            visible: form.mode === AuthPageState.Registration
                            FieldLabel { text: "Ваше имя" }
                            CrmTextField {
                                id: nameField
                                objectName: "nameField"
                                width: parent.width
                                placeholder: "Александр"
                                errorText: form.nameError
                                onTextChanged: form.name = text
                            }
                        }
                        Column {
                            width: parent.width
                            spacing: 6
                            FieldLabel { text: "Email" }
                            CrmTextField {
                                id: emailField
                                objectName: "emailField"
                                width: parent.width
                                placeholder: "master@service.ru"
                                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                                errorText: form.emailError
                                onTextChanged: form.email = text
                            }
                        }
                        Column {
                            width: parent.width
                            spacing: 6
                            FieldLabel { text: "Пароль" }
                            CrmTextField {
                                id: passwordField
                                objectName: "passwordField"
                                width: parent.width
                                placeholder: form.mode === AuthPageState.Login ? "Ваш пароль" : "Минимум 8 символов"
                                echoMode: form.obscurePassword ? TextInput.Password : TextInput.Normal
                                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                errorText: form.passwordError
                                onTextChanged: form.password = text
                                onAccepted: if (!form.busy) form.submit()
                                trailing: Component {
                                    CrmIconButton {
                                        objectName: "eyeButton"
                                        outlined: false
                                        implicitWidth: 36
                                        implicitHeight: 36
                                        iconGlyph: form.obscurePassword ? CrmIcons.eye : CrmIcons.eyeOff
                                        iconColor: CrmTheme.onSurfaceVariant
                                        focusPolicy: Qt.NoFocus
                                        onClicked: form.toggleObscurePassword()
                                    }
                                }
                            }
                            Item {
                                width: parent.width
                                height: forgot.implicitHeight
                                visible: form.mode === AuthPageState.Login
                                CrmTextButton {
                                    id: forgot
                                    objectName: "forgotButton"
                                    anchors.right: parent.right
                                    text: "Забыли пароль?"
                                    font.pixelSize: 13
                                    onClicked: page.openPasswordReset()
                                }
                            }
                        }
                        Column {
                            width: parent.width
                            spacing: 6
                            visible: form.mode === AuthPageState.Registration
                            FieldLabel { text: "Повторите пароль" }
                            CrmTextField {
                                id: repeatField
                                objectName: "repeatField"
                                width: parent.width
                                placeholder: "Ещё раз"
                                echoMode: TextInput.Password
                                errorText: form.repeatPasswordError
                                onTextChanged: form.repeatPassword = text
                            }
                        }

                        Rectangle {
                            objectName: "errorBox"
                            visible: form.error !== ""
                            width: parent.width
                            height: errorRow.implicitHeight + 20
                            radius: 8
                            color: CrmTheme.errorContainer
                            border.width: 1
                            border.color: "#FECDCA"
                            Row {
                                id: errorRow
                                anchors.fill: parent
                                anchors.margins: 10
                                spacing: 8
                                CrmIcon { glyph: CrmIcons.lock; color: CrmTheme.error; size: 16 }
                                CrmText {
                                    objectName: "errorText"
                                    width: errorRow.width - 24
                                    text: form.error
                                    color: CrmTheme.error
                                    textStyle: CrmText.Small
                                    wrapMode: Text.Wrap
                                }
                            }
                        }

                        CrmButton {
                            objectName: "submitButton"
                            width: parent.width
                            implicitHeight: 46
                            text: form.mode === AuthPageState.Login ? "Войти в CRM" : "Создать аккаунт"
                            busy: form.busy
                            enabled: !form.busy
                            onClicked: form.submit()
                        }
                        CrmText {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: "Регистрируясь, вы соглашаетесь с обработкой данных для работы CRM."
                            color: CrmContextColors.crmMuted
                            textStyle: CrmText.Micro
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }

    SquareIconButton {
        anchors.top: parent.top
        anchors.topMargin: 18
        anchors.right: parent.right
        anchors.rightMargin: 22
        isDark: page.isDark
        onClicked: page.toggleTheme()
    }
}
