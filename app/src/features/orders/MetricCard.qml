import QtQuick
import Veldorn.Orders
import Veldorn.Ui

// One figure: a short bar in its colour, the label in capitals, the value large, the icon at the right.
CrmCard {
    id: card
    property string label
    property int value
    property color tone
    property string glyph
    height: 98
    Rectangle {
        x: 0
        y: 24
        width: 4
        height: 50
        radius: 2
        color: card.tone
    }
    Column {
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.right: icon.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        CrmText {
            text: card.label.toUpperCase()
            muted: true
            textStyle: CrmText.Caption
            strong: true
            font.letterSpacing: 0.8
        }
        CrmText {
            objectName: "metricValue"
            text: card.value
            textStyle: CrmText.Display
            strong: true
        }
    }
    CrmIcon {
        id: icon
        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        glyph: card.glyph
        color: card.tone
        size: 26
    }
}
