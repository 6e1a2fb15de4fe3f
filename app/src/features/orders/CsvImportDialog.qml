import QtQuick
import Veldorn.Orders
import QtQuick.Controls.Basic
import Veldorn.Ui

// The CSV import dialog: the clipboard's text in a field to look over and edit, then "Импортировать".
// A text too large to edit comes read-only, in part, with a note saying so (CsvImportDialogState).
CrmDialog {
    id: dialog
    objectName: "csvImportDialog"
    property CsvImportDialogState form
    property bool accepting: false
    signal importRequested()
    signal cancelled()
    dialogWidth: 680
    title: "Импорт заказов из CSV"

    // The field gets its text once, when the dialog opens, not through a binding: every keystroke
    // would otherwise copy the whole text back and forth.
    onAboutToShow: {
        accepting = false
        csvField.text = form ? form.shownText : ""
        csvField.input.cursorPosition = 0
    }
    onOpened: csvField.input.forceActiveFocus()
    onClosed: if (!accepting) cancelled()

    function confirm() {
        if (form && form.editable)
            form.setEditedText(csvField.text)
        accepting = true
        close()
        importRequested()
    }

    CrmText {
        width: parent.width
        text: "Вставьте CSV, созданный кнопкой экспорта. Совпадающие номера будут пропущены."
        wrapMode: Text.Wrap
    }
    CrmTextArea {
        id: csvField
        objectName: "csvImportText"
        width: parent.width
        minLines: 9
        maxLines: 16
        placeholder: "Номер,Статус,Клиент,Телефон,..."
        input.readOnly: dialog.form ? !dialog.form.editable : false
    }
    CrmText {
        objectName: "csvImportNote"
        width: parent.width
        visible: text !== ""
        text: dialog.form ? dialog.form.note : ""
        color: CrmTheme.onSurfaceVariant
        textStyle: CrmText.Small
        wrapMode: Text.Wrap
    }

    actions: [
        CrmTextButton { objectName: "csvImportCancel"; text: "Отмена"; onClicked: dialog.close() },
        CrmButton { objectName: "csvImportConfirm"; text: "Импортировать"; iconGlyph: CrmIcons.upload; onClicked: dialog.confirm() }
    ]
}
