import QtQuick
import QtQuick.Controls.Basic
import Veldorn.Ui
import Veldorn.Updates

// The update prompt for one release. A mandatory release has no "Позже" and ignores Escape and clicks
// beside the prompt; it stays open after the installer was handed over.
CrmDialog {
    id: dialog
    property UpdatePromptModel prompt
    readonly property bool mandatory: prompt ? prompt.mandatory : false
    readonly property bool busy: prompt ? prompt.busy : false

    title: prompt ? prompt.title : ""
    iconGlyph: "\ue62a" // system_update
    closable: !mandatory

    onClosed: if (prompt)
                  prompt.markClosed()

    Connections {
        target: dialog.prompt
        function onCloseRequested() {
            dialog.close();
        }
    }

    CrmText {
        objectName: "updateMessage"
        width: parent.width
        text: dialog.prompt ? dialog.prompt.message : ""
        textStyle: CrmText.Body
        wrapMode: Text.Wrap
    }
    CrmText {
        objectName: "updateNotes"
        width: parent.width
        visible: text !== ""
        text: dialog.prompt ? dialog.prompt.notes : ""
        textStyle: CrmText.Body
        wrapMode: Text.Wrap
    }
    CrmText {
        objectName: "updateError"
        width: parent.width
        visible: text !== ""
        text: dialog.prompt ? dialog.prompt.errorText : ""
        textStyle: CrmText.Body
        color: CrmTheme.error
        wrapMode: Text.Wrap
    }

    actions: [
        CrmTextButton {
            objectName: "laterButton"
            text: "Позже"
            height: installButton.height
            visible: !dialog.mandatory
            enabled: !dialog.busy
            onClicked: dialog.close()
        },
        CrmButton {
            id: installButton
            objectName: "installButton"
            text: dialog.prompt ? dialog.prompt.installText : ""
            enabled: !dialog.busy
            onClicked: dialog.prompt.install()
            contentItem: Row {
                spacing: 8
                CrmSpinner {
                    objectName: "installSpinner"
                    visible: dialog.busy
                    running: dialog.busy
                    size: 16
                    color: CrmTheme.onPrimary
                    anchors.verticalCenter: parent.verticalCenter
                }
                CrmIcon {
                    visible: !dialog.busy
                    glyph: CrmIcons.download
                    size: 18
                    color: CrmTheme.onPrimary
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: installButton.text
                    font: installButton.font
                    color: CrmTheme.onPrimary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    ]
}
