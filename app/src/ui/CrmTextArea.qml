import QtQuick
import Veldorn.Ui
import QtQuick.Controls.Basic

// Multi-line sibling of CrmTextField: at least minLines lines high, up to maxLines before it scrolls.
FocusScope {
    id: root
    property alias text: input.text
    property alias input: input
    property string label
    property string placeholder
    property string errorText
    property int minLines: 1
    property int maxLines: 3
    readonly property bool floating: input.activeFocus || input.text.length > 0
    implicitWidth: 280
    implicitHeight: column.implicitHeight
    opacity: enabled ? 1 : 0.6

    Column {
        id: column
        width: parent.width
        spacing: 4
        Rectangle {
            width: parent.width
            height: Math.max(50, Math.min(Math.max(input.contentHeight, lineHeight * root.minLines),
                                          lineHeight * root.maxLines) + 30)
            readonly property real lineHeight: input.font.pixelSize * 1.4
            color: CrmTheme.surface
            radius: CrmTheme.fieldRadius
            border.width: 1
            border.color: root.errorText !== "" ? CrmTheme.error
                          : input.activeFocus ? CrmTheme.primary : CrmTheme.outline
            Text {
                text: root.label
                color: input.activeFocus ? CrmTheme.primary : CrmTheme.onSurfaceVariant
                font.family: CrmTheme.fontFamily
                font.pixelSize: root.floating ? 11 : CrmTheme.fieldLabelSize
                x: CrmTheme.fieldPaddingHorizontal
                y: root.floating ? 5 : 16
            }
            Flickable {
                anchors.fill: parent
                anchors.topMargin: 20
                anchors.bottomMargin: 6
                clip: true
                contentHeight: input.implicitHeight
                TextArea.flickable: TextArea {
                    id: input
                    focus: true
                    wrapMode: TextEdit.Wrap
                    leftPadding: CrmTheme.fieldPaddingHorizontal
                    rightPadding: CrmTheme.fieldPaddingHorizontal
                    topPadding: 2
                    bottomPadding: 2
                    color: CrmTheme.onSurface
                    selectionColor: CrmTheme.primary
                    selectedTextColor: CrmTheme.onPrimary
                    placeholderText: root.floating ? root.placeholder : ""
                    placeholderTextColor: CrmTheme.onSurfaceVariant
                    font.family: CrmTheme.fontFamily
                    font.pixelSize: 14
                    background: null
                    // Tab leaves the field rather than typing a tab character.
                    KeyNavigation.priority: KeyNavigation.BeforeItem
                    Keys.onTabPressed: (event) => { nextItemInFocusChain(true).forceActiveFocus(); event.accepted = true }
                }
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
