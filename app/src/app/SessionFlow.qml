import QtQuick
import Veldorn.App
import Veldorn.Auth
import Veldorn.WorkspacePage

// Sign-in screen until a user has signed in, then that user's workspace page. Each change of state
// builds the next screen afresh; the theme flag lives above, in CrmApp.
Item {
    id: root
    objectName: "sessionFlow"
    readonly property alias flowState: flow

    SessionFlowState {
        id: flow
    }

    Loader {
        id: screen
        anchors.fill: parent
        sourceComponent: flow.signedIn ? ordersPage : authPage
    }

    Component {
        id: authPage
        AuthPage {
            api: CrmApp.api
            isDark: CrmApp.isDark
            onToggleTheme: CrmApp.toggleTheme()
            onSignedIn: (email, userName) => flow.signIn(email, userName)
        }
    }

    Component {
        id: ordersPage
        OrdersPage {
            api: CrmApp.api
            userName: flow.userName
            email: flow.email
            isDark: CrmApp.isDark
            onToggleTheme: CrmApp.toggleTheme()
            onSignOut: flow.signOut()
            onActionMessage: (text) => CrmApp.messages.show(text)
        }
    }
}
