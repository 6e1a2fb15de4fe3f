import QtQuick
import Veldorn.Ui
import Veldorn.Workspace
import Veldorn.Sections
import Veldorn.Spreadsheets
import Veldorn.Settings
import Veldorn.Stock
import Veldorn.Cash
import Veldorn.Team
import Veldorn.Booking

// A section other than the orders, as its view-model says: a spinner while the first load runs, the
// error view with retry when there is no workspace, else the section's frame. A reload keeps the
// section on screen with the data in hand.
Item {
    id: page
    required property WorkspaceSession session
    required property int section
    property real windowWidth: width
    property alias viewModel: sectionState
    objectName: "sectionPage"

    SectionState {
        id: sectionState
        session: page.session
        section: page.section
    }

    CrmSpinner {
        anchors.centerIn: parent
        visible: sectionState.kind === SectionState.Loading
    }
    ErrorState {
        anchors.fill: parent
        visible: sectionState.kind === SectionState.Error
        text: sectionState.errorText
        onRetry: sectionState.retry()
    }
    SectionFrame {
        anchors.fill: parent
        visible: sectionState.kind === SectionState.Overview
        windowWidth: page.windowWidth
        glyph: CrmIcons[sectionState.icon] || ""
        title: sectionState.title
        subtitle: sectionState.subtitle
        emptyText: sectionState.emptyText
        metrics: sectionState.metrics
        actions: sectionState.actions
        rows: sectionState.rows
        onActionPressed: index => sectionState.pressAction(index)
        onRowTapped: index => sectionState.tapRow(index)
    }

    // "Таблицы": the section's commands open its name dialog and table editor.
    SpreadsheetDialogs {
        id: spreadsheetDialogs
        objectName: "spreadsheetDialogs"
        anchors.fill: parent
        workspaceSession: page.session
        sectionState: page.viewModel
    }

    // "Настройки": the section's command opens the organisation's profile dialog.
    SettingsDialogs {
        id: settingsDialogs
        objectName: "settingsDialogs"
        anchors.fill: parent
        workspaceSession: page.session
        sectionState: page.viewModel
    }

    // Stock and cash: the section's buttons and rows open their dialogs.
    readonly property alias stockDialogs: stockDialogs
    readonly property alias cashDialogs: cashDialogs
    StockDialogs {
        id: stockDialogs
        anchors.fill: parent
        workspace: page.session
    }
    CashDialogs {
        id: cashDialogs
        anchors.fill: parent
        workspace: page.session
    }
    Connections {
        target: sectionState
        function onCommandRequested(name, argument) {
            if (!stockDialogs.run(name, argument))
                cashDialogs.run(name, argument)
        }
    }

    // Team and branches: the section's buttons and rows open these dialogs.
    TeamDialogs {
        id: teamDialogs
        objectName: "teamDialogs"
        anchors.fill: parent
        session: page.session
    }
    Connections {
        target: sectionState
        function onCommandRequested(name, argument) { teamDialogs.run(name, argument) }
    }

    // Online booking: appointments' status, the booking settings and the public page's link.
    BookingDialogs {
        id: bookingDialogs
        objectName: "bookingDialogs"
        anchors.fill: parent
        session: page.session
    }
    Connections {
        target: sectionState
        function onCommandRequested(name, argument) { bookingDialogs.run(name, argument) }
    }
}
