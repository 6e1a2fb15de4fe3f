import QtQuick
import Veldorn.Orders
import Veldorn.Ui
import Veldorn.Workspace

// The orders section: a spinner while the first load runs, the error view with retry when it failed,
// else the board.
Item {
    id: section
    required property WorkspaceSession session
    required property OrdersBoardState boardState
    property real windowWidth: width
    readonly property alias board: board
    objectName: "ordersSection"

    CrmSpinner {
        objectName: "firstLoadSpinner"
        anchors.centerIn: parent
        size: 36
        visible: section.session.loading && !section.session.hasWorkspace
    }
    ErrorState {
        anchors.fill: parent
        visible: !section.session.loading && !section.session.hasWorkspace && section.session.error !== ""
        text: section.session.error
        onRetry: section.session.load()
    }
    OrdersBoard {
        id: board
        anchors.fill: parent
        visible: section.session.hasWorkspace
        session: section.session
        boardState: section.boardState
        windowWidth: section.windowWidth
    }
}
