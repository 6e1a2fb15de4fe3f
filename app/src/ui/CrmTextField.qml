import QtQuick
import Veldorn.Ui
import QtQuick.Controls.Basic

// Text field with a floating label: surface fill, 12/13 padding, a 1-wide outline border with radius 9
// that turns primary on focus; the 13-point muted label floats above the text once the field has focus
// or content. The validation message shows under the field.
FocusScope {
    id: root
    property alias text: input.text
    property alias input: input
    property string label
    property string placeholder
    property string errorText
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias readOnly: input.readOnly
    property Component trailing: null
    readonly property bool floating: input.activeFocus || input.text.length > 0
    // A field outside a dialog may give the keys back on Escape (escaped()); in a dialog Escape
    // stays the dialog's.
    property bool leavesOnEscape: false
    signal accepted()
    signal escaped()

    implicitWidth: 280
    implicitHeight: column.implicitHeight
    opacity: enabled ? 1 : 0.6

    Column {
        id: column
        width: parent.width
        spacing: 4
        Item {
            width: parent.width
            height: 50
            Rectangle {
                id: frame
                objectName: "fieldFrame"
                anchors.fill: parent
                color: CrmTheme.surface
                radius: CrmTheme.fieldRadius
                border.width: 1
                border.color: root.errorText !== "" ? CrmTheme.error
                              : input.activeFocus ? CrmTheme.primary : CrmTheme.outline
            }
            Text {
                id: labelText
                text: root.label
                visible: root.label !== ""
                color: input.activeFocus ? CrmTheme.primary : CrmTheme.onSurfaceVariant
                font.family: CrmTheme.fontFamily
                font.pixelSize: root.floating ? 11 : CrmTheme.fieldLabelSize
                x: CrmTheme.fieldPaddingHorizontal
                y: root.floating ? 5 : (parent.height - height) / 2
                Behavior on y { NumberAnimation { duration: 120 } }
            }
            TextField {
                id: input
                anchors.left: parent.left
                anchors.right: trailingLoader.left
                anchors.bottom: parent.bottom
                height: root.label !== "" ? 34 : parent.height
                leftPadding: CrmTheme.fieldPaddingHorizontal
                rightPadding: CrmTheme.fieldPaddingHorizontal
                topPadding: root.label !== "" ? 2 : CrmTheme.fieldPaddingVertical
                bottomPadding: root.label !== "" ? 8 : CrmTheme.fieldPaddingVertical
                focus: true
                color: CrmTheme.onSurface
                selectionColor: CrmTheme.primary
                selectedTextColor: CrmTheme.onPrimary
                placeholderText: root.floating || root.label === "" ? root.placeholder : ""
                placeholderTextColor: CrmTheme.onSurfaceVariant
                font.family: CrmTheme.fontFamily
                font.pixelSize: 14
                background: null
                onAccepted: root.accepted()
                Keys.onEscapePressed: (event) => {
                    event.accepted = root.leavesOnEscape
                    if (root.leavesOnEscape)
                        root.escaped()
                }
            }
            Loader {
                id: trailingLoader
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: root.trailing
                width: item ? item.implicitWidth : 0
            }
        }
        CrmText {
            width: parent.width
            visible: root.errorText !== ""
            text: root.errorText
            color: CrmTheme.error
            textStyle: CrmText.Small
            wrapMode: Text.Wrap
        }
    }
}
