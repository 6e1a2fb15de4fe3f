import QtQuick
import QtQuick.Controls.Basic
import Veldorn.Ui

// The common frame of a workspace section: its icon, title and subtitle over a bordered card, in one
// centred column that scrolls. The card shows `emptyText` while the section brings no content.
Flickable {
    id: frame
    property string glyph
    property string title
    property string subtitle
    property string emptyText
    property real windowWidth: width
    default property alias content: body.data
    objectName: "sectionFrame"
    contentHeight: column.height + 52
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: column
        y: 20
        x: (parent.width - width) / 2
        width: Math.min(1200, frame.width - 2 * Breakpoints.pageMargin(frame.windowWidth))
        spacing: 18
        Row {
            spacing: 14
            Rectangle {
                width: 48
                height: 48
                radius: 12
                color: CrmTheme.primaryContainer
                CrmIcon { anchors.centerIn: parent; glyph: frame.glyph; color: CrmTheme.primary; size: 26 }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                CrmText { objectName: "sectionTitle"; text: frame.title; textStyle: CrmText.Heading; strong: true }
                CrmText { objectName: "sectionSubtitle"; text: frame.subtitle; textStyle: CrmText.Body; muted: true }
            }
        }
        Column {
            id: body
            width: parent.width
            spacing: 18
        }
        CrmCard {
            visible: body.children.length === 0
            width: parent.width
            height: 140
            CrmText {
                objectName: "sectionEmptyText"
                anchors.centerIn: parent
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: frame.emptyText
                textStyle: CrmText.Body
                muted: true
            }
        }
    }
}
