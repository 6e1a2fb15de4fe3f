import QtQuick
import Veldorn.Auth
import Veldorn.Ui

// Two equal buttons on a soft strip: "Войти" and "Регистрация"; the current one is raised.
Rectangle {
    id: root
    property int mode: AuthPageState.Login
    signal modeChosen(int mode)
    implicitHeight: 46
    radius: 10
    color: CrmContextColors.crmSoftSurface

    Row {
        anchors.fill: parent
        anchors.margins: 4
        Repeater {
            model: [
                { label: "Войти", value: AuthPageState.Login },
                { label: "Регистрация", value: AuthPageState.Registration }
            ]
            delegate: Rectangle {
                id: button
                required property var modelData
                readonly property bool current: root.mode === modelData.value
                objectName: "modeButton" + modelData.value
                width: (root.width - 8) / 2
                height: root.height - 8
                radius: 8
                color: current ? CrmTheme.surface : "transparent"
                border.width: current ? 1 : 0
                border.color: CrmTheme.outline
                Behavior on color { ColorAnimation { duration: 160 } }
                CrmText {
                    anchors.centerIn: parent
                    text: button.modelData.label
                    textStyle: CrmText.Body
                    font.weight: Font.DemiBold
                    color: button.current ? CrmTheme.onSurface : CrmTheme.onSurfaceVariant
                    Behavior on color { ColorAnimation { duration: 160 } }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.modeChosen(button.modelData.value)
                }
            }
        }
    }
}
