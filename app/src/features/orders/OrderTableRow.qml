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
        Text {
            width: row.columnWidths[0]
            anchors.verticalCenter: parent.verticalCenter
            text: "#" + row.number
            color: CrmTheme.primary
            font.family: CrmTheme.fontFamily
            font.pixelSize: TypeScale.body
            font.bold: true
        }
        Text {
            width: row.columnWidths[1]
            anchors.verticalCenter: parent.verticalCenter
            text: row.createdText
            color: CrmTheme.onSurface
            font.family: CrmTheme.fontFamily
            font.pixelSize: TypeScale.label
        }
        Item {
            width: row.columnWidths[2]
            height: parent.height
            StatusBadge { anchors.verticalCenter: parent.verticalCenter; status: row.status; label: row.statusLabel }
        }
        Text {
            width: row.columnWidths[3]
            anchors.verticalCenter: parent.verticalCenter
            text: row.deadlineText
            color: row.overdue ? "#D92D20" : CrmTheme.onSurface
            font.family: CrmTheme.fontFamily
            font.pixelSize: TypeScale.label
            font.bold: row.overdue
        }
        Column {
            width: row.columnWidths[4]
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: parent.width - 8
                text: row.clientName
                elide: Text.ElideRight
                color: CrmTheme.onSurface
                font.family: CrmTheme.fontFamily
                font.pixelSize: TypeScale.label
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width - 8
                text: row.clientPhone
                elide: Text.ElideRight
                color: CrmTheme.onSurfaceVariant
                font.family: CrmTheme.fontFamily
                font.pixelSize: TypeScale.small
            }
        }
        Column {
            width: row.columnWidths[5]
            anchors.verticalCenter: parent.verticalCenter
            Text {
                width: Math.min(parent.width - 8, 190)
                text: row.device
                elide: Text.ElideRight
                color: CrmTheme.onSurface
                font.family: CrmTheme.fontFamily
                font.pixelSize: TypeScale.label
                font.weight: Font.DemiBold
            }
            Text {
                visible: row.malfunction !== ""
                width: Math.min(parent.width - 8, 190)
                text: row.malfunction
                elide: Text.ElideRight
                maximumLineCount: 1
                color: CrmTheme.onSurfaceVariant
                font.family: CrmTheme.fontFamily
                font.pixelSize: TypeScale.small
            }
        }
        Text {
            width: row.columnWidths[6]
            anchors.verticalCenter: parent.verticalCenter
            text: row.technician
            elide: Text.ElideRight
            rightPadding: 8
            color: CrmTheme.onSurface
            font.family: CrmTheme.fontFamily
            font.pixelSize: TypeScale.label
        }
        Text {
            width: row.columnWidths[7]
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignRight
            rightPadding: 16
            text: row.amountText
            color: CrmTheme.onSurface
            font.family: CrmTheme.fontFamily
            font.pixelSize: TypeScale.label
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
