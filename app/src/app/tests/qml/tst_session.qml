import QtQuick
import QtTest
import Veldorn.App
import Veldorn.Workspace
import "Fixtures.js" as Fixtures

TestCase {
    id: testCase
    name: "SessionFlow"
    when: windowShown
    visible: true
    width: 1300
    height: 850

    Component {
        id: flowComponent
        SessionFlow { width: 1300; height: 850 }
    }

    function typeInto(item, text) {
        mouseClick(item)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function submitSignIn(flow, email) {
        testServer.expect("POST", "/api/v1/auth/sign-in", 200, "{}", "session=" + email + "; Path=/")
        const auth = findChild(flow, "authPage")
        typeInto(findChild(auth, "emailField").input, email)
        typeInto(findChild(auth, "passwordField").input, "secret")
        keyClick(Qt.Key_Return)
    }

    function signIn(flow, email) {
        submitSignIn(flow, email)
        tryVerify(() => findChild(flow, "ordersPage") !== null)
        return findChild(flow, "ordersPage")
    }

    function init() {
        if (CrmApp.isDark)
            CrmApp.toggleTheme()
        testCase.Window.window.requestActivate()
        tryVerify(() => testCase.Window.window.active)
    }

    function test_dark_theme_survives_sign_in_and_a_401_returns_to_an_empty_sign_in() {
        const flow = createTemporaryObject(flowComponent, testCase)
        waitForRendering(flow)
        mouseClick(findChild(findChild(flow, "authPage"), "themeButton"))
        verify(CrmApp.isDark)
        testServer.expect("GET", "/api/v1/workspace", 401, '{"error":"Сессия истекла"}')
        // The page lives only until the 401 arrives: its load having been answered is what shows it
        // was there, not catching it on screen.
        const loads = testServer.count("GET", "/api/v1/workspace")
        submitSignIn(flow, "ivan@x.ru")
        tryVerify(() => testServer.count("GET", "/api/v1/workspace") === loads + 1, 5000)
        tryVerify(() => findChild(flow, "authPage") !== null && findChild(flow, "ordersPage") === null, 5000)
        const auth = findChild(flow, "authPage")
        compare(findChild(auth, "emailField").text, "")
        compare(findChild(auth, "authTitle").text, "Вход в CRM")
        verify(CrmApp.isDark)
    }

    function test_sign_out_and_in_as_another_user_loads_afresh() {
        const flow = createTemporaryObject(flowComponent, testCase)
        waitForRendering(flow)
        testServer.expect("GET", "/api/v1/workspace", 200, Fixtures.workspace(Fixtures.orders(2), 3))
        testServer.expect("GET", "/api/appointments", 200, '{"appointments":[]}')
        testServer.expect("GET", "/api/team", 200, '{}')
        let page = signIn(flow, "ivan@x.ru")
        tryVerify(() => page.session.hasWorkspace)
        compare(findChild(page, "sidebarUserName").text, "Ivan")
        const theme = findChild(page, "topbarThemeButton")
        compare(theme.tooltip, "Тёмная тема")
        mouseClick(theme)
        compare(theme.tooltip, "Светлая тема")

        testServer.expect("POST", "/api/v1/auth/sign-out", 200, "{}")
        mouseClick(findChild(page, "sidebarSignOut"))
        tryVerify(() => findChild(flow, "authPage") !== null, 5000)

        testServer.expect("GET", "/api/v1/workspace", 200, Fixtures.workspace(Fixtures.orders(5), 9))
        testServer.expect("GET", "/api/appointments", 200, '{"appointments":[]}')
        testServer.expect("GET", "/api/team", 200, '{}')
        page = signIn(flow, "maria@x.ru")
        tryVerify(() => page.session.hasWorkspace)
        compare(findChild(page, "sidebarUserName").text, "Maria")
        compare(page.ordersBoard.totalCount, 5)
        compare(page.navigation.section, Section.Orders)
        verify(CrmApp.isDark)
    }
}
