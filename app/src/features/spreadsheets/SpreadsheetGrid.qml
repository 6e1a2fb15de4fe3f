import QtQuick
import QtQuick.Controls.Basic
import Veldorn.Ui
import Veldorn.Spreadsheets

// The editor's first sheet as a grid with column letters and row numbers. Only the cells on screen are
// made, so a large sheet scrolls; a click on a cell selects it in the editor.
Rectangle {
    id: grid
    required property SpreadsheetEditorDialogState form
    readonly property alias table: table
    readonly property int cellWidth: 96
    readonly property int cellHeight: 30
    readonly property int headerWidth: 48
    objectName: "spreadsheetGrid"
    color: CrmTheme.surface
    border.width: 1
    border.color: CrmTheme.outline
    radius: 8
    clip: true

    Rectangle {
        id: corner
        x: 1
        y: 1
        width: grid.headerWidth
        height: grid.cellHeight
        color: CrmTheme.chipBackground
    }
    HorizontalHeaderView {
        id: columnHeader
        anchors.left: corner.right
        anchors.right: table.right
        anchors.top: corner.top
        syncView: table
        clip: true
        delegate: Rectangle {
            required property var display
            implicitWidth: grid.cellWidth
            implicitHeight: grid.cellHeight
            color: CrmTheme.chipBackground
            border.width: 0.5
            border.color: CrmTheme.divider
            CrmText {
                anchors.centerIn: parent
                text: parent.display === undefined ? "" : parent.display
                textStyle: CrmText.Small
                strong: true
                color: CrmTheme.onSurfaceVariant
            }
        }
    }
    VerticalHeaderView {
        id: rowHeader
        anchors.top: corner.bottom
        anchors.bottom: table.bottom
        anchors.left: corner.left
        width: grid.headerWidth
        syncView: table
        clip: true
        delegate: Rectangle {
            required property var display
            implicitWidth: grid.headerWidth
            implicitHeight: grid.cellHeight
            color: CrmTheme.chipBackground
            border.width: 0.5
            border.color: CrmTheme.divider
            CrmText {
                anchors.centerIn: parent
                text: parent.display === undefined ? "" : parent.display
                textStyle: CrmText.Small
                color: CrmTheme.onSurfaceVariant
            }
        }
    }
    TableView {
        id: table
        objectName: "spreadsheetTable"
        anchors.left: corner.right
        anchors.top: corner.bottom
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 1
        anchors.bottomMargin: 1
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: grid.form ? grid.form.grid : null
        columnWidthProvider: () => grid.cellWidth
        rowHeightProvider: () => grid.cellHeight
        ScrollBar.vertical: CrmScrollBar {}
        ScrollBar.horizontal: CrmScrollBar {}
        delegate: Rectangle {
            id: cell
            required property int row
            required property int column
            required property var display
            readonly property bool marked: grid.form && grid.form.markedRow === row && grid.form.markedColumn === column
            objectName: "gridCell_" + row + "_" + column
            implicitWidth: grid.cellWidth
            implicitHeight: grid.cellHeight
            color: marked ? CrmTheme.primaryContainer : CrmTheme.surface
            border.width: marked ? 2 : 0.5
            border.color: marked ? CrmTheme.primary : CrmTheme.divider
            CrmText {
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                verticalAlignment: Text.AlignVCenter
                text: cell.display === undefined ? "" : cell.display
                textStyle: CrmText.Small
                color: cell.marked ? CrmTheme.onPrimaryContainer : CrmTheme.onSurface
                elide: Text.ElideRight
            }
            TapHandler {
                onTapped: grid.form.selectGridCell(cell.row, cell.column)
            }
        }
    }
}
