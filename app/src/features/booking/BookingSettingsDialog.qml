import QtQuick
import QtQuick.Controls.Basic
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
        if (!form)
            return
        if (!form.save()) {
            // The first wrong card may be far down a long list: bring it into view.
            if (form.firstInvalidService >= 0)
                servicesView.positionViewAtIndex(form.firstInvalidService, ListView.Contain)
            if (form.firstInvalidDay >= 0)
                scheduleView.positionViewAtIndex(form.firstInvalidDay, ListView.Contain)
            return
        }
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
        visible: dialog.form ? dialog.form.services.count === 0 : false
        text: "Добавьте хотя бы одну услугу"
        color: CrmTheme.error
        wrapMode: Text.Wrap
    }
    // The lists come from the document and may be very long: each is a view that makes only the
    // cards on screen, as tall as its cards up to a cap and scrolled inside past it.
    ListView {
        id: servicesView
        objectName: "bookingServices"
        width: parent.width
        height: Math.min(contentHeight, 440)
        visible: count > 0
        clip: true
        spacing: 12
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        readonly property real barRoom: interactive ? 16 : 0
        model: dialog.form ? dialog.form.services : null
        ScrollBar.vertical: CrmScrollBar {}
        delegate: ServiceCard {
            required property QtObject card
            width: ListView.view.width - ListView.view.barRoom
            service: card
            canRemove: dialog.form ? dialog.form.canRemoveService : false
            onRemoveRequested: dialog.form.removeService(card.serviceId)
        }
    }
    CrmText {
        text: "Рабочее время"
        textStyle: CrmText.Subtitle
        strong: true
    }
    ListView {
        id: scheduleView
        objectName: "bookingSchedule"
        width: parent.width
        height: Math.min(contentHeight, 520)
        clip: true
        spacing: 12
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        readonly property real barRoom: interactive ? 16 : 0
        model: dialog.form ? dialog.form.schedule : null
        ScrollBar.vertical: CrmScrollBar {}
        delegate: ScheduleRow {
            required property QtObject card
            width: ListView.view.width - ListView.view.barRoom
            day: card
        }
    }

    actions: [
        CrmTextButton { objectName: "bookingCancel"; text: "Отмена"; onClicked: dialog.close() },
        CrmButton { objectName: "bookingSave"; text: "Сохранить настройки"; iconGlyph: CrmIcons.save; onClicked: dialog.trySave() }
    ]
}
