import QtQuick
import Veldorn.Orders
import Veldorn.Ui

// "Оплачен" in green or "Не оплачен" in orange, each on its own colour at 11 %.
Rectangle {
    property bool paid: false
    readonly property color tone: paid ? "#079455" : "#DC6803"
    implicitWidth: paymentText.implicitWidth + 16
    implicitHeight: 24
    radius: 6
    color: Qt.rgba(tone.r, tone.g, tone.b, 0.11)
    Text {
        id: paymentText
        anchors.centerIn: parent
        text: parent.paid ? "Оплачен" : "Не оплачен"
        color: parent.tone
        font.family: CrmTheme.fontFamily
        font.pixelSize: TypeScale.small
        font.bold: true
    }
}
