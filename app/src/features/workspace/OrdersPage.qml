import QtQuick
import QtQuick.Controls.Basic
import Veldorn.Api
import Veldorn.Orders
import Veldorn.Shell
import Veldorn.Ui
import Veldorn.Workspace

// The workspace page shown after sign-in: the session every section shares, the shell with the
// section on screen, and that section's body. State and operations live in C++; this file lays out,
// binds and forwards.
Item {
    id: root
    objectName: "ordersPage"
    required property CrmApi api
    property string userName
    property string email
    property bool isDark: false
    readonly property alias session: workspaceSession
    readonly property alias navigation: shellNavigation
    readonly property alias ordersBoard: ordersBoardState
    readonly property alias shell: shell
    readonly property alias dialogs: orderDialogs
    signal toggleTheme()
    signal signOut()
    signal actionMessage(string text)

    WorkspaceSession {
        id: workspaceSession
        api: root.api
        userName: root.userName
        email: root.email
        isDark: root.isDark
        live: true
        onSignOutRequested: root.signOut()
        onActionMessage: (text) => root.actionMessage(text)
    }
    ShellNavigation {
        id: shellNavigation
    }
    // The board's filters and search text outlive a visit to another section.
    OrdersBoardState {
        id: ordersBoardState
        session: workspaceSession
    }
    Component.onCompleted: workspaceSession.load()

    function focusSearch() {
        if (shellNavigation.section !== Section.Orders)
            return
        if (shell.wide) {
            shell.topbar.searchField.forceActiveFocus()
        } else if (bodyLoader.item && bodyLoader.item.board) {
            const board = bodyLoader.item.board
            board.positionViewAtBeginning()
            if (board.boardSearchField)
                board.boardSearchField.input.forceActiveFocus()
        }
    }

    Shortcut { sequences: [StandardKey.Find]; onActivated: root.focusSearch() }
    Shortcut { sequences: ["Ctrl+N"]; onActivated: ordersBoardState.createOrder() }
    Shortcut { sequences: ["F5", "Ctrl+R"]; onActivated: workspaceSession.load() }

    CrmShell {
        id: shell
        anchors.fill: parent
        navigation: shellNavigation
        organizationName: workspaceSession.shownOrganizationName
        userName: root.userName
        email: root.email
        isDark: root.isDark
        searchEnabled: shellNavigation.section === Section.Orders
        searchText: ordersBoardState.searchText
        saving: workspaceSession.saving
        onToggleTheme: root.toggleTheme()
        onRefresh: workspaceSession.load()
        onSignOut: workspaceSession.signOut()
        onSearchEdited: (text) => ordersBoardState.searchText = text

        Loader {
            id: bodyLoader
            anchors.fill: parent
            sourceComponent: shellNavigation.section === Section.Orders ? ordersBody : sectionBody
        }
    }

    Component {
        id: ordersBody
        OrdersSection {
            session: workspaceSession
            boardState: ordersBoardState
            windowWidth: root.width
        }
    }

    Component {
        id: sectionBody
        SectionPage {
            session: workspaceSession
            section: shellNavigation.section
            windowWidth: root.width
        }
    }

    OrderDialogs {
        id: orderDialogs
        anchors.fill: parent
        boardState: ordersBoardState
    }
}
