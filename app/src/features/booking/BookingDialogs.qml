import QtQuick
import Veldorn.Booking
import Veldorn.Workspace

// The online-booking section's dialogs and the operations behind its buttons, living as long as the
// workspace page.
Item {
    id: bookingDialogs
    required property WorkspaceSession session
    readonly property alias operations: bookingOperations
    readonly property alias statusDialog: statusDialog
    readonly property alias settingsDialog: settingsDialog

    // A section command; false when it is not this section's.
    function run(name, argument) { return bookingOperations.run(name, argument) }

    BookingOperations {
        id: bookingOperations
        session: bookingDialogs.session
        onStatusDialogRequested: { statusDialog.form = statusForm; statusDialog.open() }
        onSettingsDialogRequested: { settingsDialog.form = settingsForm; settingsDialog.open() }
    }
    AppointmentStatusDialog {
        id: statusDialog
        onSaveRequested: bookingOperations.acceptStatus()
        onCancelled: bookingOperations.discardStatus()
    }
    BookingSettingsDialog {
        id: settingsDialog
        onSaveRequested: bookingOperations.acceptSettings()
        onCancelled: bookingOperations.discardSettings()
    }
}
