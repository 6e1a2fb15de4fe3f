import QtQuick
import Veldorn.Ui

// The full-page error with a retry button.
Item {
    id: state
    property string text
    signal retry()
    objectName: "errorState"
    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        spacing: 16
        CrmIcon { anchors.horizontalCenter: parent.horizontalCenter; glyph: CrmIcons.cloudOff; size: 56; color: CrmTheme.error }
        CrmText {
            objectName: "errorStateText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: state.text
            textStyle: CrmText.BodyLarge
            wrapMode: Text.Wrap
        }
        CrmButton {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Повторить"
            iconGlyph: CrmIcons.refresh
            onClicked: state.retry()
        }
    }
}
