import QtQuick
import Veldorn.Shell
import QtQuick.Controls.Basic
import Veldorn.Ui
import Veldorn.Workspace

// The frame around every section: sidebar and top bar from 980 wide; below that a drawer, a top bar
// with a menu button and the bottom bar. The section on screen is its navigation state; every other
// choice goes back through its signals.
Item {
    id: shell
    property string organizationName
    property string userName
    property string email
    property bool isDark: false
    required property ShellNavigation navigation
    property bool searchEnabled: false
    property string searchText
    property bool saving: false
    default property alias body: bodyHolder.data
    readonly property bool wide: width >= Breakpoints.shellWide
    readonly property alias topbar: topbar
    readonly property alias drawer: drawer
    signal toggleTheme()
    signal refresh()
    signal signOut()
    signal searchEdited(string text)
    objectName: "crmShell"

    CrmSidebar {
        id: sidebar
        visible: shell.wide
        width: shell.wide ? 252 : 0
        height: parent.height
        organizationName: shell.organizationName
        userName: shell.userName
        navigation: shell.navigation
        onSignOut: shell.signOut()
    }

    Item {
        id: column
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Topbar {
            id: topbar
            width: parent.width
            wide: shell.wide
            organizationName: shell.organizationName
            section: shell.navigation.title
            userName: shell.userName
            email: shell.email
            isDark: shell.isDark
            searchEnabled: shell.searchEnabled
            searchText: shell.searchText
            saving: shell.saving
            onMenuRequested: drawer.open()
            onRefresh: shell.refresh()
            onToggleTheme: shell.toggleTheme()
            onSignOut: shell.signOut()
            onSearchEdited: (text) => shell.searchEdited(text)
        }
        Item {
            id: bodyHolder
            objectName: "shellBody"
            anchors.top: topbar.bottom
            anchors.bottom: mobile.visible ? mobile.top : parent.bottom
            width: parent.width
            clip: true
        }
        MobileNavigation {
            id: mobile
            visible: !shell.wide
            anchors.bottom: parent.bottom
            width: parent.width
            navigation: shell.navigation
        }
    }

    Drawer {
        id: drawer
        objectName: "shellDrawer"
        width: 330
        height: shell.height
        edge: Qt.LeftEdge
        interactive: !shell.wide
        background: null
        onAboutToShow: if (shell.wide) close()
        CrmSidebar {
            anchors.fill: parent
            inDrawer: true
            organizationName: shell.organizationName
            userName: shell.userName
            navigation: shell.navigation
            onCloseDrawer: drawer.close()
            onSignOut: shell.signOut()
        }
    }
    onWideChanged: if (wide) drawer.close()
}
