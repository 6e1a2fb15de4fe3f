import QtQuick
import Veldorn.Orders
import Veldorn.Ui

// One order in the table. Tapping it opens the order.
Item {
    id: row
    required property int index
    required property var number
    required property string createdText
    required property string status
    required property string statusLabel
    required property string deadlineText
    required property bool overdue
    required property string clientName
    required property string clientPhone
    required property string device
    required property string malfunction
    required property string technician
    required property string amountText
    required property bool paid
    property var columnWidths: TableColumns.widths
    signal open(int row)
    objectName: "orderRow:" + number
    height: 60

    Rectangle {
        anchors.fill: parent
        color: mouse.containsMouse ? CrmContextColors.crmSoftSurface : "transparent"
    }
    Row {
        x: TableColumns.padding
        height: parent.height
        CrmText {
            width: row.columnWidths[0]
            anchors.verticalCenter: parent.verticalCenter
            text: "#" + row.number
            color: CrmTheme.primary
            textStyle: CrmText.Body
            strong: true
        }
        CrmText {
            width: row.columnWidths[1]
            anchors.verticalCenter: parent.verticalCenter
            text: row.createdText
            textStyle: CrmText.Label
        }
        Item {
            width: row.columnWidths[2]
            height: parent.height
            StatusBadge { anchors.verticalCenter: parent.verticalCenter; status: row.status; label: row.statusLabel }
        }
        CrmText {
            width: row.columnWidths[3]
            anchors.verticalCenter: parent.verticalCenter
            text: row.deadlineText
            color: row.overdue ? "#D92D20" : CrmTheme.onSurface
            textStyle: CrmText.Label
            font.bold: row.overdue
        }
        Column {
            width: row.columnWidths[4]
            anchors.verticalCenter: parent.verticalCenter
            CrmText {
                width: parent.width - 8
                text: row.clientName
                elide: Text.ElideRight
                textStyle: CrmText.Label
                font.weight: Font.DemiBold
            }
            CrmText {
                width: parent.width - 8
                text: row.clientPhone
                elide: Text.ElideRight
                muted: true
                textStyle: CrmText.Small
            }
        }
        Column {
            width: row.columnWidths[5]
            anchors.verticalCenter: parent.verticalCenter
            CrmText {
                width: Math.min(parent.width - 8, 190)
                text: row.device
                elide: Text.ElideRight
                textStyle: CrmText.Label
                font.weight: Font.DemiBold
            }
            CrmText {
                visible: row.malfunction !== ""
                width: Math.min(parent.width - 8, 190)
                text: row.malfunction
                elide: Text.ElideRight
                maximumLineCount: 1
                muted: true
                textStyle: CrmText.Small
            }
        }
        CrmText {
            width: row.columnWidths[6]
            anchors.verticalCenter: parent.verticalCenter
            text: row.technician
            elide: Text.ElideRight
            rightPadding: 8
            textStyle: CrmText.Label
        }
        CrmText {
            width: row.columnWidths[7]
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            rightPadding: 16
            text: row.amountText
            textStyle: CrmText.Label
            font.weight: Font.DemiBold
        }
        Item {
            width: row.columnWidths[8]
            height: parent.height
            PaymentBadge { anchors.verticalCenter: parent.verticalCenter; paid: row.paid }
        }
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: CrmTheme.divider }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.open(row.index)
    }
}
