import QtQuick
import QtQuick.Controls.Basic
import Veldorn.Ui

// The common frame of a workspace section, drawn from its properties alone: the icon, title and
// subtitle, the section's buttons, its figure tiles, and a bordered card with its rows (or its empty
// text). The rows scroll in a list that makes only the rows on screen, since a section can have a
// hundred thousand of them; the header, buttons and figures stay above it.
Item {
    id: frame
    property string glyph
    property string title
    property string subtitle
    property string emptyText
    // [{label, value}]
    property var metrics: []
    // [{label, icon, enabled}]; icons are glyph names of CrmIcons
    property var actions: []
    // roles title, subtitle, icon (a glyph name) and tappable
    property var rows: null
    property real windowWidth: width
    signal actionPressed(int index)
    signal rowTapped(int index)
    objectName: "sectionFrame"

    readonly property int rowCount: rows ? rows.count : 0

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
        Flow {
            objectName: "sectionActions"
            visible: frame.actions.length > 0
            width: parent.width
            spacing: 10
            Repeater {
                model: frame.actions
                CrmButton {
                    required property var modelData
                    required property int index
                    objectName: "sectionAction" + index
                    text: modelData.label
                    iconGlyph: CrmIcons[modelData.icon] || ""
                    enabled: modelData.enabled
                    onClicked: frame.actionPressed(index)
                }
            }
        }
        Flow {
            objectName: "sectionMetrics"
            visible: frame.metrics.length > 0
            width: parent.width
            spacing: 12
            Repeater {
                model: frame.metrics
                CrmCard {
                    id: tile
                    required property var modelData
                    // Two to a line on a phone-wide window, so the figures leave room for the list.
                    width: column.width < 480 ? (column.width - 12) / 2 : 220
                    height: 92
                    Column {
                        anchors.left: parent.left
                        anchors.leftMargin: 18
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        CrmText {
                            text: tile.modelData.label.toUpperCase()
                            muted: true
                            textStyle: CrmText.Caption
                            strong: true
                            font.letterSpacing: 0.8
                        }
                        // A large sum shrinks to the tile rather than running past it.
                        CrmText {
                            objectName: "sectionMetricValue"
                            width: tile.width - 36
                            text: tile.modelData.value
                            textStyle: CrmText.Display
                            strong: true
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 14
                        }
                    }
                }
            }
        }
    }

    CrmCard {
        id: card
        anchors.top: column.bottom
        anchors.topMargin: 18
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32
        x: column.x
        width: column.width
        // Empty, the card is only as tall as its text.
        height: 140
        states: State {
            when: frame.rowCount === 0
            AnchorChanges { target: card; anchors.bottom: undefined }
        }
        CrmText {
            objectName: "sectionEmptyText"
            visible: frame.rowCount === 0
            anchors.centerIn: parent
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: frame.emptyText
            textStyle: CrmText.Body
            muted: true
        }
        ListView {
            id: list
            objectName: "sectionRows"
            visible: frame.rowCount > 0
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: frame.rows
            ScrollBar.vertical: CrmScrollBar {}
            delegate: Item {
                id: rowItem
                required property int index
                required property string title
                required property string subtitle
                required property string icon
                required property bool tappable
                objectName: "sectionRow" + index
                width: ListView.view.width
                height: 64
                Rectangle {
                    anchors.fill: parent
                    color: CrmTheme.primaryContainer
                    visible: rowMouse.containsMouse && rowItem.tappable
                    opacity: 0.4
                }
                CrmIcon {
                    id: rowIcon
                    x: 18
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: CrmIcons[rowItem.icon] || ""
                    color: CrmTheme.primary
                    size: 22
                }
                Column {
                    anchors.left: rowIcon.right
                    anchors.leftMargin: 16
                    anchors.right: chevron.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    CrmText { width: parent.width; text: rowItem.title; textStyle: CrmText.Body; strong: true; elide: Text.ElideRight }
                    CrmText { width: parent.width; text: rowItem.subtitle; textStyle: CrmText.Small; muted: true; elide: Text.ElideRight }
                }
                CrmIcon {
                    id: chevron
                    objectName: "sectionRowChevron"
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    visible: rowItem.tappable
                    glyph: CrmIcons.chevronRight
                    color: CrmContextColors.crmMuted
                    size: 20
                }
                Rectangle {
                    visible: rowItem.index < frame.rowCount - 1
                    anchors.bottom: parent.bottom
                    x: 16
                    width: parent.width - 32
                    height: 1
                    color: CrmTheme.divider
                }
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    enabled: rowItem.tappable
                    cursorShape: rowItem.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: frame.rowTapped(rowItem.index)
                }
            }
        }
    }
}
