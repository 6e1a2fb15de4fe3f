import QtQuick
import Veldorn.Stock
import Veldorn.Ui

// The dialog that adds a catalogue item. Its texts live in the section's StockItemDialogState, so a
// failed save can bring the dialog back with them.
CrmDialog {
    id: dialog
    objectName: "stockItemDialog"
    property StockItemDialogState form
    property bool accepting: false
    signal saveRequested()
    signal cancelled()
    dialogWidth: 560
    title: "Новая складская позиция"

    onOpened: { accepting = false; nameField.input.forceActiveFocus() }
    onClosed: if (!accepting) cancelled()

    function trySave() {
        if (!form || !form.validate())
            return
        accepting = true
        close()
        saveRequested()
    }

    CrmTextField {
        id: nameField
        objectName: "stockName"
        width: parent.width
        label: "Название *"
        text: dialog.form ? dialog.form.name : ""
        errorText: dialog.form ? dialog.form.nameError : ""
        onTextChanged: if (dialog.form) dialog.form.name = text
        onAccepted: dialog.trySave()
    }
    CrmTextField {
        objectName: "stockCategory"
        width: parent.width
        label: "Категория *"
        text: dialog.form ? dialog.form.category : ""
        errorText: dialog.form ? dialog.form.categoryError : ""
        onTextChanged: if (dialog.form) dialog.form.category = text
        onAccepted: dialog.trySave()
    }
    CrmComboBox {
        objectName: "stockKind"
        width: parent.width
        label: "Тип *"
        model: dialog.form ? dialog.form.kindLabels : []
        currentIndex: dialog.form ? dialog.form.kindIndex : -1
        onActivated: (index) => dialog.form.kindIndex = index
    }
    CrmTextField {
        objectName: "stockSku"
        width: parent.width
        label: "Артикул"
        text: dialog.form ? dialog.form.sku : ""
        onTextChanged: if (dialog.form) dialog.form.sku = text
        onAccepted: dialog.trySave()
    }
    Row {
        width: parent.width
        spacing: 12
        CrmTextField {
            objectName: "stockQuantity"
            width: (parent.width - parent.spacing) / 2
            label: "Остаток *"
            inputMethodHints: Qt.ImhDigitsOnly
            text: dialog.form ? dialog.form.quantity : ""
            errorText: dialog.form ? dialog.form.quantityError : ""
            onTextChanged: if (dialog.form) dialog.form.quantity = text
            onAccepted: dialog.trySave()
        }
        CrmTextField {
            objectName: "stockReorderPoint"
            width: (parent.width - parent.spacing) / 2
            label: "Минимум *"
            inputMethodHints: Qt.ImhDigitsOnly
            text: dialog.form ? dialog.form.reorderPoint : ""
            errorText: dialog.form ? dialog.form.reorderPointError : ""
            onTextChanged: if (dialog.form) dialog.form.reorderPoint = text
            onAccepted: dialog.trySave()
        }
    }
    Row {
        width: parent.width
        spacing: 12
        CrmTextField {
            objectName: "stockCost"
            width: (parent.width - parent.spacing) / 2
            label: "Себестоимость, ₽ *"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            text: dialog.form ? dialog.form.cost : ""
            errorText: dialog.form ? dialog.form.costError : ""
            onTextChanged: if (dialog.form) dialog.form.cost = text
            onAccepted: dialog.trySave()
        }
        CrmTextField {
            objectName: "stockPrice"
            width: (parent.width - parent.spacing) / 2
            label: "Цена, ₽ *"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            text: dialog.form ? dialog.form.price : ""
            errorText: dialog.form ? dialog.form.priceError : ""
            onTextChanged: if (dialog.form) dialog.form.price = text
            onAccepted: dialog.trySave()
        }
    }

    actions: [
        CrmTextButton { objectName: "stockItemCancel"; text: "Отмена"; onClicked: dialog.close() },
        CrmButton { objectName: "stockItemSave"; text: "Добавить на склад"; iconGlyph: CrmIcons.addBox; onClicked: dialog.trySave() }
    ]
}
