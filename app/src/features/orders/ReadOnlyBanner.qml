import QtQuick
import Veldorn.Orders
import Veldorn.Ui

Rectangle {
    objectName: "readOnlyBanner"
    implicitHeight: 44
    radius: 8
    color: CrmTheme.primaryContainer
    Row {
        anchors.fill: parent
        anchors.leftMargin: 14
        spacing: 10
        CrmIcon { glyph: CrmIcons.eye; color: CrmTheme.primary; anchors.verticalCenter: parent.verticalCenter }
        CrmText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Рабочее пространство открыто только для чтения"
            textStyle: CrmText.Body
        }
    }
}
