import QtQuick
import Veldorn.Booking
import Veldorn.Ui

// "Настройки онлайн-записи". Everything is checked by the dialog's state; this only lays it out.
CrmDialog {
    id: dialog
    objectName: "bookingSettingsDialog"
    property BookingSettingsDialogState form
    property bool accepting: false
    readonly property bool narrow: width < 560
    signal saveRequested()
    signal cancelled()
    title: "Настройки онлайн-записи"
    dialogWidth: 640

    onOpened: accepting = false
    onClosed: if (!accepting) cancelled()

    function trySave() {
        if (!form || !form.save())
            return
        accepting = true
        close()
        saveRequested()
    }

    CrmSwitch {
        objectName: "bookingEnabled"
        text: "Публичная запись включена"
        checked: dialog.form ? dialog.form.enabled : true
        onToggled: dialog.form.enabled = checked
    }
    CrmTextField {
        objectName: "bookingTitle"
        width: parent.width
        label: "Заголовок *"
        text: dialog.form ? dialog.form.title : ""
        errorText: dialog.form ? dialog.form.titleError : ""
        onTextChanged: if (dialog.form) dialog.form.title = text
    }
    CrmTextArea {
        objectName: "bookingDescription"
        width: parent.width
        label: "Описание"
        maxLines: 3
        text: dialog.form ? dialog.form.description : ""
        onTextChanged: if (dialog.form) dialog.form.description = text
    }
    Flow {
        width: parent.width
        spacing: 12
        CrmTextField {
            objectName: "bookingAddress"
            width: dialog.narrow ? parent.width : (parent.width - 12) / 2
            label: "Адрес"
            text: dialog.form ? dialog.form.address : ""
            onTextChanged: if (dialog.form) dialog.form.address = text
        }
        CrmTextField {
            objectName: "bookingPhone"
            width: dialog.narrow ? parent.width : (parent.width - 12) / 2
            label: "Телефон"
            inputMethodHints: Qt.ImhDialableCharactersOnly
            text: dialog.form ? dialog.form.phone : ""
            onTextChanged: if (dialog.form) dialog.form.phone = text
        }
        CrmComboBox {
            objectName: "bookingInterval"
            width: dialog.narrow ? parent.width : (parent.width - 12) / 2
            label: "Интервал записи *"
            model: dialog.form ? dialog.form.intervalLabels : []
            currentIndex: dialog.form ? dialog.form.intervalIndex : -1
            onActivated: (index) => dialog.form.intervalIndex = index
        }
        CrmTextField {
            objectName: "bookingHorizon"
            width: dialog.narrow ? parent.width : (parent.width - 12) / 2
            label: "Дней вперёд *"
            inputMethodHints: Qt.ImhDigitsOnly
            text: dialog.form ? dialog.form.horizon : ""
            errorText: dialog.form ? dialog.form.horizonError : ""
            onTextChanged: if (dialog.form) dialog.form.horizon = text
        }
    }
    Item {
        width: parent.width
        height: addService.height
        CrmText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Услуги для записи"
            textStyle: CrmText.Subtitle
            strong: true
        }
        CrmTextButton {
            id: addService
            objectName: "bookingAddService"
            anchors.right: parent.right
            text: "+ Добавить услугу"
            onClicked: dialog.form.addService()
        }
    }
    CrmText {
        objectName: "bookingNoServices"
        width: parent.width
        visible: dialog.form ? dialog.form.services.length === 0 : false
        text: "Добавьте хотя бы одну услугу"
        color: CrmTheme.error
        wrapMode: Text.Wrap
    }
    Repeater {
        model: dialog.form ? dialog.form.services : []
        delegate: ServiceCard {
            required property var modelData
            width: parent ? parent.width : 0
            service: modelData
            canRemove: dialog.form ? dialog.form.canRemoveService : false
            onRemoveRequested: dialog.form.removeService(modelData.serviceId)
        }
    }
    CrmText {
        text: "Рабочее время"
        textStyle: CrmText.Subtitle
        strong: true
    }
    Repeater {
        model: dialog.form ? dialog.form.schedule : []
        delegate: ScheduleRow {
            required property var modelData
            width: parent ? parent.width : 0
            day: modelData
        }
    }

    actions: [
        CrmTextButton { objectName: "bookingCancel"; text: "Отмена"; onClicked: dialog.close() },
        CrmButton { objectName: "bookingSave"; text: "Сохранить настройки"; iconGlyph: CrmIcons.save; onClicked: dialog.trySave() }
    ]
}
