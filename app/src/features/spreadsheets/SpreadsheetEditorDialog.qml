import QtQuick
import QtQuick.Controls.Basic
import Veldorn.Ui
import Veldorn.Spreadsheets

// The table editor: the title, one cell at a time through its coordinate and value, the first sheet as
// a grid and the list of filled cells. Every rule is SpreadsheetEditorDialogState's.
CrmDialog {
    id: dialog
    objectName: "spreadsheetEditorDialog"
    property SpreadsheetEditorDialogState form
    property bool accepting: false
    readonly property alias grid: sheetGrid
    signal saveRequested()
    signal cancelled()
    dialogWidth: 820
    title: "Редактор таблицы"

    onOpened: accepting = false
    onClosed: if (!accepting) cancelled()

    function trySave() {
        if (!form || !form.save())
            return
        accepting = true
        close()
        saveRequested()
    }

    CrmTextField {
        objectName: "spreadsheetTitle"
        width: parent.width
        label: "Название *"
        text: dialog.form ? dialog.form.title : ""
        onTextChanged: if (dialog.form) dialog.form.title = text
        onAccepted: dialog.trySave()
    }
    Row {
        width: parent.width
        spacing: 8
        CrmTextField {
            objectName: "cellCoordinate"
            width: 110
            label: "Ячейка *"
            text: dialog.form ? dialog.form.coordinate : ""
            onTextChanged: if (dialog.form) dialog.form.coordinate = text
        }
        CrmTextField {
            objectName: "cellValue"
            width: parent.width - 110 - applyButton.width - 2 * parent.spacing
            label: "Значение или формула"
            text: dialog.form ? dialog.form.value : ""
            onTextChanged: if (dialog.form) dialog.form.value = text
            onAccepted: dialog.form.applyCell()
        }
        CrmIconButton {
            id: applyButton
            objectName: "applyCell"
            anchors.verticalCenter: parent.verticalCenter
            iconGlyph: CrmIcons.check
            tooltip: "Применить ячейку"
            onClicked: dialog.form.applyCell()
        }
    }
    CrmText {
        objectName: "spreadsheetError"
        width: parent.width
        visible: text !== ""
        text: dialog.form ? dialog.form.error : ""
        color: CrmTheme.error
        textStyle: CrmText.Small
        wrapMode: Text.Wrap
    }
    CrmText {
        objectName: "spreadsheetSize"
        text: dialog.form ? dialog.form.sizeText : ""
        textStyle: CrmText.Small
        muted: true
    }
    SpreadsheetGrid {
        id: sheetGrid
        width: parent.width
        height: 280
        form: dialog.form
    }
    CrmText {
        text: "Заполненные ячейки"
        textStyle: CrmText.Subtitle
        strong: true
    }
    CrmText {
        objectName: "filledCellsHint"
        width: parent.width
        visible: !dialog.form || dialog.form.filledCells.length === 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: "Выберите ячейку, введите значение и нажмите ✓"
        muted: true
    }
    // Cells come from the document and may be very many: a view that makes only the lines on screen,
    // as tall as its lines up to a cap and scrolled inside past it.
    ListView {
        id: cellList
        objectName: "filledCells"
        width: parent.width
        height: Math.min(contentHeight, 6 * 52)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        readonly property real barRoom: interactive ? 16 : 0
        model: dialog.form ? dialog.form.filledCells : []
        ScrollBar.vertical: CrmScrollBar {}
        delegate: Item {
            id: line
            required property var modelData
            required property int index
            objectName: "filledCell" + index
            width: cellList.width - cellList.barRoom
            height: 52
            Column {
                anchors.left: parent.left
                anchors.right: editIcon.left
                anchors.leftMargin: 4
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                CrmText { width: parent.width; text: line.modelData.coordinate; strong: true; elide: Text.ElideRight }
                CrmText {
                    width: parent.width
                    text: line.modelData.value
                    textStyle: CrmText.Small
                    muted: true
                    elide: Text.ElideRight
                }
            }
            CrmIcon {
                id: editIcon
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                glyph: CrmIcons.edit
                size: 18
                color: CrmTheme.onSurfaceVariant
            }
            Rectangle {
                visible: line.index > 0
                width: parent.width
                height: 1
                color: CrmTheme.divider
            }
            TapHandler { onTapped: dialog.form.selectCell(line.modelData.key) }
        }
    }

    actions: [
        CrmTextButton { objectName: "spreadsheetCancel"; text: "Отмена"; onClicked: dialog.close() },
        CrmButton { objectName: "spreadsheetSave"; text: "Сохранить таблицу"; iconGlyph: CrmIcons.save; onClicked: dialog.trySave() }
    ]
}
