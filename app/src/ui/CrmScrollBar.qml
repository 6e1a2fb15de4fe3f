import QtQuick
import Veldorn.Ui
import QtQuick.Controls.Basic

// Scroll bar in the theme's colours that stays on screen while its content overflows (not only while
// it moves), with a handle of at least `minimumHandle` pixels so a long list can still be grabbed.
ScrollBar {
    id: control
    property real minimumHandle: 40
    readonly property bool overflows: size < 1.0
    visible: overflows
    policy: ScrollBar.AlwaysOn
    minimumSize: Math.min(1, minimumHandle / Math.max(1, vertical ? height : width))
    padding: 2
    hoverEnabled: true
    implicitWidth: vertical ? 12 : 100
    implicitHeight: vertical ? 100 : 12

    contentItem: Rectangle {
        objectName: "scrollHandle"
        implicitWidth: 8
        implicitHeight: 8
        radius: 4
        color: CrmTheme.onSurfaceVariant
        opacity: control.pressed ? 0.9 : control.hovered ? 0.75 : 0.55
    }
    background: Rectangle {
        radius: 6
        color: CrmTheme.outline
        opacity: control.hovered || control.pressed ? 1 : 0.6
    }
}
