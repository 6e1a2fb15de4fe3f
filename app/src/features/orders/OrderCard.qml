import QtQuick
import Veldorn.Orders
import Veldorn.Ui

// One order as a card (narrow panels). Tapping it opens the order.
CrmCard {
    id: card
    required property int index
    required property var number
    required property string status
    required property string statusLabel
    required property string deadlineText
    required property bool overdue
    required property string clientName
    required property string clientPhone
    required property string device
    required property string malfunction
    required property string amountText
    required property bool paid
    signal open(int row)
    objectName: "orderCard:" + number
    height: content.implicitHeight + 28
    color: mouse.containsMouse ? CrmContextColors.crmSoftSurface : CrmTheme.surface

    component CardLine: Row {
        property string glyph
        property string text
        spacing: 8
        CrmIcon { glyph: parent.glyph; size: 16; color: CrmTheme.onSurfaceVariant; anchors.verticalCenter: parent.verticalCenter }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: parent.text.trim() === "" ? "Не указан" : parent.text
            color: CrmTheme.onSurface
            font.family: CrmTheme.fontFamily
            font.pixelSize: TypeScale.label
        }
    }
    component CardValue: Column {
        property string label
        property string value
        property bool flagged: false
        spacing: 2
        Text {
            text: parent.label.toUpperCase()
            color: CrmTheme.onSurfaceVariant
            font.family: CrmTheme.fontFamily
            font.pixelSize: TypeScale.micro
            font.bold: true
            font.letterSpacing: 0.6
        }
        Text {
            text: parent.value
            color: parent.flagged ? "#D92D20" : CrmTheme.onSurface
            font.family: CrmTheme.fontFamily
            font.pixelSize: TypeScale.label
            font.bold: true
        }
    }

    Column {
        id: content
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 8
        Item {
            width: parent.width
            height: 24
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "#" + card.number
                color: CrmTheme.primary
                font.family: CrmTheme.fontFamily
                font.pixelSize: TypeScale.bodyLarge
                font.bold: true
            }
            StatusBadge { anchors.right: parent.right; status: card.status; label: card.statusLabel }
        }
        Text {
            width: parent.width
            text: card.device
            color: CrmTheme.onSurface
            font.family: CrmTheme.fontFamily
            font.pixelSize: TypeScale.bodyLarge
            font.bold: true
            elide: Text.ElideRight
        }
        Text {
            visible: card.malfunction !== ""
            width: parent.width
            text: card.malfunction
            color: CrmTheme.onSurfaceVariant
            font.family: CrmTheme.fontFamily
            font.pixelSize: TypeScale.small
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        CardLine { glyph: CrmIcons.personOutline; text: card.clientName }
        CardLine { glyph: CrmIcons.phone; text: card.clientPhone }
        Rectangle { width: parent.width; height: 1; color: CrmTheme.divider }
        Item {
            width: parent.width
            height: 36
            Row {
                spacing: 24
                anchors.verticalCenter: parent.verticalCenter
                CardValue { label: "Сумма"; value: card.amountText }
                CardValue { label: "Срок"; value: card.deadlineText; flagged: card.overdue }
            }
            PaymentBadge { anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; paid: card.paid }
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.open(card.index)
    }
}
