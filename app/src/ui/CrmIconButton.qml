import QtQuick
import Veldorn.Ui
import QtQuick.Controls.Basic

// Square outlined icon button with a tooltip.
Button {
    id: control
    property string iconGlyph
    property string tooltip
    property color iconColor: CrmTheme.onSurface
    property bool outlined: true
    implicitWidth: 40
    implicitHeight: 40
    padding: 0
    hoverEnabled: true
    Accessible.name: tooltip
    CrmToolTip {
        objectName: "toolTip"
        text: control.tooltip
        visible: control.hovered && control.tooltip !== ""
    }
    contentItem: CrmIcon {
        glyph: control.iconGlyph
        color: control.iconColor
        opacity: control.enabled ? 1 : 0.45
    }
    background: Rectangle {
        radius: CrmTheme.buttonRadius
        color: control.hovered ? CrmTheme.chipBackground : (control.outlined ? CrmTheme.surface : "transparent")
        border.width: control.outlined ? 1 : 0
        border.color: CrmTheme.outline
    }
}
