import QtQuick
import Veldorn.Booking
import Veldorn.Ui

// "Статус онлайн-записи": one list of statuses; "Сохранить" closes with the chosen one, even unchanged.
CrmDialog {
    id: dialog
    objectName: "appointmentStatusDialog"
    property AppointmentStatusDialogState form
    property bool accepting: false
    signal saveRequested()
    signal cancelled()
    title: "Статус онлайн-записи"

    onOpened: accepting = false
    onClosed: if (!accepting) cancelled()

    CrmComboBox {
        objectName: "appointmentStatus"
        width: parent.width
        label: "Статус"
        model: dialog.form ? dialog.form.statusLabels : []
        currentIndex: dialog.form ? dialog.form.statusIndex : -1
        onActivated: (index) => dialog.form.statusIndex = index
    }

    actions: [
        CrmTextButton { objectName: "statusCancel"; text: "Отмена"; onClicked: dialog.close() },
        CrmButton {
            objectName: "statusSave"
            text: "Сохранить"
            onClicked: { dialog.accepting = true; dialog.close(); dialog.saveRequested() }
        }
    ]
}
