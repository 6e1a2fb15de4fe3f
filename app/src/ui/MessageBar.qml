import QtQuick
import Veldorn.Ui

// The message bar at the bottom of the window: plain text, no action, closes by itself.
Rectangle {
    id: bar
    required property MessageQueue queue
    readonly property bool showing: queue ? queue.showing : false
    objectName: "messageBar"
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: showing ? 24 : -height
    width: Math.min(parent.width - 32, Math.max(320, messageText.implicitWidth + 40))
    height: messageText.implicitHeight + 28
    radius: 8
    color: CrmTheme.dark ? "#F6F0F7" : "#2B2433"
    opacity: showing ? 1 : 0
    visible: opacity > 0
    z: 1000
    Behavior on opacity { NumberAnimation { duration: 150 } }
    Behavior on anchors.bottomMargin { NumberAnimation { duration: 150 } }

    CrmText {
        id: messageText
        objectName: "messageText"
        anchors.fill: parent
        anchors.margins: 14
        anchors.leftMargin: 20
        text: bar.queue ? bar.queue.current : ""
        color: CrmTheme.dark ? "#1A1525" : "#FFFFFF"
        textStyle: CrmText.Body
        wrapMode: Text.Wrap
        verticalAlignment: Text.AlignVCenter
    }
}
