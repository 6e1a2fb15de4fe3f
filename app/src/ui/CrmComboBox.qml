import QtQuick
import Veldorn.Ui
import QtQuick.Controls.Basic

// Drop-down list with a floating label, drawn like CrmTextField.
ComboBox {
    id: control
    property string label
    implicitHeight: label !== "" ? 50 : 40
    font.family: CrmTheme.fontFamily
    font.pixelSize: 14
    leftPadding: CrmTheme.fieldPaddingHorizontal
    rightPadding: 36
    opacity: enabled ? 1 : 0.6
    contentItem: Item {
        CrmText {
            visible: control.label !== ""
            text: control.label
            textStyle: CrmText.Caption
            color: control.activeFocus ? CrmTheme.primary : CrmTheme.onSurfaceVariant
            y: 5
        }
        Text {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: control.label !== "" ? 8 : (parent.height - height) / 2
            text: control.displayText
            font: control.font
            color: CrmTheme.onSurface
            elide: Text.ElideRight
        }
    }
    indicator: CrmIcon {
        glyph: CrmIcons.arrowDown
        x: control.width - width - 10
        y: (control.height - height) / 2
        color: CrmTheme.onSurfaceVariant
    }
    background: Rectangle {
        color: CrmTheme.surface
        radius: CrmTheme.fieldRadius
        border.width: 1
        border.color: control.activeFocus || control.popup.visible ? CrmTheme.primary : CrmTheme.outline
    }
    delegate: ItemDelegate {
        id: entry
        required property int index
        required property var modelData
        width: control.popup.width
        highlighted: control.highlightedIndex === index
        contentItem: Text {
            text: entry.modelData
            font.family: CrmTheme.fontFamily
            font.pixelSize: 14
            font.weight: control.currentIndex === entry.index ? Font.DemiBold : Font.Normal
            color: control.currentIndex === entry.index ? CrmTheme.primary : CrmTheme.onSurface
            elide: Text.ElideRight
        }
        background: Rectangle {
            color: entry.highlighted ? CrmTheme.primaryContainer : "transparent"
        }
    }
    // The list is as tall as its entries; only a window too low for them makes it scroll.
    popup: Popup {
        y: control.height + 4
        width: control.width
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        topMargin: 8
        bottomMargin: 8
        padding: 6
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
        }
        background: Rectangle {
            color: CrmTheme.surface
            radius: CrmTheme.cardRadius
            border.width: 1
            border.color: CrmTheme.outline
        }
    }
}
