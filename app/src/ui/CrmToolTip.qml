import QtQuick
import Veldorn.Ui
import QtQuick.Controls.Basic

// Tool tip in the theme's colours: the style's own one stays white in the dark theme.
ToolTip {
    id: control
    delay: 500
    padding: 8
    font.family: CrmTheme.fontFamily
    font.pixelSize: 12
    contentItem: Text {
        text: control.text
        font: control.font
        color: CrmTheme.onSurface
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        objectName: "toolTipFrame"
        color: CrmTheme.chipBackground
        radius: 6
        border.width: 1
        border.color: CrmTheme.outline
    }
}
