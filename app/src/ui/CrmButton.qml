import QtQuick
import Veldorn.Ui
import QtQuick.Controls.Basic

// Filled button: primary background, white bold text, radius 7. While busy it shows a small white ring.
Button {
    id: control
    property string iconGlyph
    property bool busy: false
    implicitHeight: 42
    leftPadding: 18
    rightPadding: 18
    font.family: CrmTheme.fontFamily
    font.bold: true
    font.pixelSize: 14
    hoverEnabled: true
    activeFocusOnTab: true
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            visible: !control.busy
            CrmIcon {
                visible: control.iconGlyph !== ""
                glyph: control.iconGlyph
                size: 18
                color: control.enabled ? CrmTheme.onPrimary : CrmContextColors.crmMuted
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: control.text
                font: control.font
                color: control.enabled ? CrmTheme.onPrimary : CrmContextColors.crmMuted
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        CrmSpinner {
            anchors.centerIn: parent
            visible: control.busy
            running: control.busy
            size: 18
            color: "#FFFFFF"
        }
    }
    // Disabled, it drops the primary colour altogether: a faded magenta still reads as a live button
    // on the dark surface.
    background: Rectangle {
        objectName: "buttonFrame"
        radius: CrmTheme.buttonRadius
        color: control.enabled ? CrmTheme.primary : CrmTheme.chipBackground
        opacity: control.down ? 0.85 : 1.0
        border.width: control.visualFocus ? 2 : (control.enabled ? 0 : 1)
        border.color: control.visualFocus ? CrmTheme.onSurface : CrmTheme.outline
    }
}
