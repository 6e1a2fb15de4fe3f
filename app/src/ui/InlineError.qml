import QtQuick
import Veldorn.Ui

Rectangle {
    property string text
    objectName: "inlineError"
    implicitHeight: Math.max(44, inlineText.implicitHeight + 20)
    radius: 8
    color: CrmTheme.errorContainer
    CrmIcon { id: icon; x: 14; anchors.verticalCenter: parent.verticalCenter; glyph: CrmIcons.cloudOff; color: CrmTheme.onErrorContainer }
    Text {
        id: inlineText
        anchors.left: icon.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: parent.text
        color: CrmTheme.onErrorContainer
        font.family: CrmTheme.fontFamily
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }
}
