import QtQuick
import Veldorn.Ui
import QtQuick.Controls
import QtQuick.Controls.Basic

// Modal dialog frame in the theme: icon, title, content and a row of actions. Escape and a click
// beside it close it unless `closable` is false.
Popup {
    id: dialog
    property string title
    property string iconGlyph
    property bool closable: true
    default property alias content: body.data
    property alias actions: actionRow.data
    property real dialogWidth: 390
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    closePolicy: closable ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
    padding: 24
    width: Math.min(dialogWidth + 2 * padding, (parent ? parent.width : dialogWidth) - 24)
    height: Math.min(implicitHeight, (parent ? parent.height : implicitHeight) - 24)
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
    background: Rectangle {
        color: CrmTheme.surface
        radius: 16
        border.width: 1
        border.color: CrmTheme.outline
    }
    contentItem: Flickable {
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            width: parent.width
            spacing: 16
            CrmIcon {
                visible: dialog.iconGlyph !== ""
                glyph: dialog.iconGlyph
                size: 28
                color: CrmTheme.primary
                anchors.horizontalCenter: parent.horizontalCenter
            }
            CrmText {
                width: parent.width
                text: dialog.title
                textStyle: CrmText.Headline
                strong: true
                wrapMode: Text.Wrap
                horizontalAlignment: dialog.iconGlyph !== "" ? Text.AlignHCenter : Text.AlignLeft
            }
            Column {
                id: body
                width: parent.width
                spacing: 12
            }
            Row {
                id: actionRow
                anchors.right: parent.right
                spacing: 8
                layoutDirection: Qt.LeftToRight
            }
        }
    }
}
