import QtQuick
import QtQuick.Controls.Basic
import Veldorn.Cash
import Veldorn.Ui

// The payment's "Заказ" choice over the whole order book: the chosen order, a search field that
// narrows the list (the narrowing is the model's), and the list itself, which makes only the rows on
// screen.
Column {
    id: picker
    property OrderPickerModel model
    property string chosen
    signal picked(int row)
    spacing: 8

    CrmText {
        objectName: "orderChosen"
        width: parent.width
        text: "Заказ: " + picker.chosen
        elide: Text.ElideRight
    }
    CrmTextField {
        objectName: "orderSearch"
        width: parent.width
        label: "Найти заказ"
        placeholder: "Номер, имя или телефон"
        text: picker.model ? picker.model.filterText : ""
        onTextChanged: if (picker.model) picker.model.filterText = text
    }
    Rectangle {
        width: parent.width
        height: 168
        radius: CrmTheme.fieldRadius
        color: CrmTheme.surface
        border.width: 1
        border.color: CrmTheme.outline
        ListView {
            id: list
            objectName: "orderList"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: picker.model
            reuseItems: true
            ScrollBar.vertical: CrmScrollBar {}
            // A plain row: a keystroke rebuilds the rows on screen, and a control per row would cost
            // more than the narrowing itself.
            delegate: Rectangle {
                id: entry
                required property int index
                required property string label
                readonly property bool chosen: entry.label === picker.chosen
                objectName: "orderChoice" + index
                width: list.width
                height: 36
                color: entryMouse.containsMouse || entry.chosen ? CrmTheme.primaryContainer : "transparent"
                Text {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    text: entry.label
                    font.family: CrmTheme.fontFamily
                    font.pixelSize: 14
                    font.weight: entry.chosen ? Font.DemiBold : Font.Normal
                    color: entry.chosen ? CrmTheme.primary : CrmTheme.onSurface
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
                MouseArea {
                    id: entryMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: picker.picked(entry.index)
                }
            }
        }
    }
}
