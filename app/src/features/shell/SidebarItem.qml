import QtQuick
import Veldorn.Shell
import Qt5Compat.GraphicalEffects
import Veldorn.Ui

// One section of the sidebar. The selected one is a magenta gradient with white text and the pill "12".
Item {
    id: item
    property string glyph
    property string name
    property bool selected: false
    property string badge: ""
    property color mutedColor: CrmTheme.onSurfaceVariant
    signal tapped()
    implicitHeight: 44

    DropShadow {
        visible: item.selected
        anchors.fill: background
        source: background
        verticalOffset: 6
        radius: 16
        samples: 25
        color: Qt.rgba(0x7A / 255, 0x1B / 255, 0x5E / 255, 0.30)
    }
    Rectangle {
        id: background
        anchors.fill: parent
        radius: 10
        color: mouse.containsMouse && !item.selected ? CrmContextColors.crmSoftSurface : "transparent"
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            visible: item.selected
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: "#7A1B5E" }
                GradientStop { position: 1.0; color: "#9B2D7A" }
            }
        }
    }
    Row {
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        CrmIcon {
            glyph: item.glyph
            color: item.selected ? "#FFFFFF" : item.mutedColor
            anchors.verticalCenter: parent.verticalCenter
        }
        CrmText {
            text: item.name
            color: item.selected ? "#FFFFFF" : CrmTheme.onSurface
            textStyle: CrmText.Body
            font.weight: item.selected ? Font.DemiBold : Font.Medium
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Rectangle {
        objectName: "sidebarPill"
        visible: item.badge !== ""
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: pillText.implicitWidth + 14
        height: 20
        radius: 10
        color: Qt.rgba(1, 1, 1, 0.16)
        CrmText {
            id: pillText
            anchors.centerIn: parent
            text: item.badge
            color: "#FFFFFF"
            textStyle: CrmText.Caption
            strong: true
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: item.tapped()
    }
}
