import QtQuick
import Veldorn.Orders
import Veldorn.Ui

Item {
    objectName: "emptyOrders"
    implicitHeight: 180
    Column {
        anchors.centerIn: parent
        spacing: 8
        CrmIcon { anchors.horizontalCenter: parent.horizontalCenter; glyph: CrmIcons.inbox; size: 40; color: CrmTheme.onSurfaceVariant }
        CrmText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Заказы не найдены"
            textStyle: CrmText.Subtitle
            strong: true
        }
        CrmText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Измените фильтры или строку поиска"
            muted: true
            textStyle: CrmText.Body
        }
    }
}
