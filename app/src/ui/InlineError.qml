import QtQuick
import Veldorn.Ui

Rectangle {
    property string text
    objectName: "inlineError"
    implicitHeight: Math.max(44, inlineText.implicitHeight + 20)
    radius: 8
    color: CrmTheme.errorContainer
    CrmIcon { id: icon; x: 14; anchors.verticalCenter: parent.verticalCenter; glyph: CrmIcons.cloudOff; color: CrmTheme.onErrorContainer }
    CrmText {
        id: inlineText
        anchors.left: icon.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: parent.text
        color: CrmTheme.onErrorContainer
        textStyle: CrmText.Body
        wrapMode: Text.Wrap
    }
}
