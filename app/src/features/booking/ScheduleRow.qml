import QtQuick
import Veldorn.Booking
import Veldorn.Ui

// One weekday of the working hours; its times can be edited only on a working day, but are checked
// either way.
Row {
    id: scheduleRow
    required property BookingDayRow day
    spacing: 8

    CrmSwitch {
        objectName: "dayEnabled"
        width: 96
        anchors.verticalCenter: parent.verticalCenter
        text: scheduleRow.day.label
        checked: scheduleRow.day.enabled
        onToggled: scheduleRow.day.enabled = checked
    }
    CrmTextField {
        objectName: "dayStart"
        width: (scheduleRow.width - 96 - 16) / 2
        label: "С"
        enabled: scheduleRow.day.enabled
        text: scheduleRow.day.start
        errorText: scheduleRow.day.startError
        onTextChanged: scheduleRow.day.start = text
    }
    CrmTextField {
        objectName: "dayEnd"
        width: (scheduleRow.width - 96 - 16) / 2
        label: "До"
        enabled: scheduleRow.day.enabled
        text: scheduleRow.day.end
        errorText: scheduleRow.day.endError
        onTextChanged: scheduleRow.day.end = text
    }
}
