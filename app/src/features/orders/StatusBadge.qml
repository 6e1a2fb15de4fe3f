import QtQuick
import Veldorn.Orders
import Veldorn.Ui

// The status label (or the raw key) on a tag in the status's colours for the theme.
Rectangle {
    property string status
    property string label
    implicitWidth: badgeText.implicitWidth + 16
    implicitHeight: 24
    radius: 6
    color: OrderDisplay.statusBackground(status, CrmTheme.dark)
    Text {
        id: badgeText
        anchors.centerIn: parent
        text: parent.label
        color: OrderDisplay.statusText(parent.status, CrmTheme.dark)
        font.family: CrmTheme.fontFamily
        font.pixelSize: TypeScale.small
        font.bold: true
    }
}
