import QtQuick
import QtTest
import Veldorn.App
import Veldorn.Ui
import Veldorn.Orders
import Veldorn.WorkspacePage
import Veldorn.Workspace
import Veldorn.Sections
import "Fixtures.js" as Fixtures

TestCase {
    id: testCase
    name: "Shell"
    when: windowShown
    visible: true
    width: 1300
    height: 800

    Component {
        id: pageComponent
        OrdersPage {
            height: 800
            api: CrmApp.api
            userName: "анна мария смирнова"
            email: "anna@x.ru"
        }
    }
    SignalSpy { id: signOutSpy; signalName: "signOut" }

    function makePage(width) {
        testServer.expect("GET", "/api/v1/workspace", 200, Fixtures.workspace(Fixtures.orders(3), 2, false, "Сервис Плюс"))
        testServer.expect("GET", "/api/appointments", 200, '{"appointments":[]}')
        testServer.expect("GET", "/api/team", 200, '{}')
        const page = createTemporaryObject(pageComponent, testCase, { width: width })
        tryVerify(() => page.session.hasWorkspace)
        signOutSpy.clear()
        signOutSpy.target = page
        waitForRendering(page)
        return page
    }

    function test_979_is_narrow_and_980_is_wide() {
        let page = makePage(979)
        verify(!page.shell.wide)
        verify(findChild(page, "mobileNavigation").visible)
        verify(!findChild(page, "sidebar").visible)
        verify(findChild(page, "menuButton").visible)
        verify(!findChild(page, "topbarSearch").visible)
        verify(!findChild(page, "topbarOrganization").visible)
        page = makePage(980)
        verify(page.shell.wide)
        verify(!findChild(page, "mobileNavigation").visible)
        verify(findChild(page, "sidebar").visible)
        verify(findChild(page, "topbarSearch").visible)
        compare(findChild(page, "topbarOrganization").text, "СЕРВИС ПЛЮС")
        compare(findChild(page, "sidebarOrganization").text, "Сервис Плюс")
    }

    function test_drawer_opens_and_closes_on_a_choice() {
        const page = makePage(700)
        mouseClick(findChild(page, "menuButton"))
        const drawer = page.shell.drawer
        tryCompare(drawer, "position", 1.0)
        const item = findChild(drawer.contentItem, "sidebarItem:" + Section.Stock)
        verify(item)
        mouseClick(item)
        tryCompare(drawer, "position", 0.0)
        compare(page.navigation.section, Section.Stock)
        compare(findChild(page, "topbarSection").text, "Склад")
    }

    function test_bottom_bar_mapping() {
        const page = makePage(700)
        mouseClick(findChild(page, "mobileDestination:2"))
        compare(page.navigation.section, Section.Cash)
        compare(findChild(page, "topbarSection").text, "Кассы и платежи")
        compare(findChild(page, "mobileNavigation").current, 2)
        page.navigation.section = Section.Reports
        compare(findChild(page, "mobileNavigation").current, 4)
        mouseClick(findChild(page, "mobileDestination:4"))
        compare(page.navigation.section, Section.Settings)
        mouseClick(findChild(page, "mobileDestination:0"))
        compare(page.navigation.section, Section.Orders)
    }

    function test_sidebar_selection_pill_and_sections() {
        const page = makePage(1200)
        const orders = findChild(page, "sidebarItem:" + Section.Orders)
        compare(orders.badge, "12")
        compare(orders.name, "Заказы")
        const clients = findChild(page, "sidebarItem:" + Section.Clients)
        mouseClick(clients)
        compare(page.navigation.section, Section.Clients)
        compare(orders.badge, "")
        compare(clients.badge, "12")
        verify(!findChild(page, "topbarSearch").visible)
        compare(findChild(page, "sectionTitle").text, "Клиенты")
        compare(findChild(page, "sectionSubtitle").text, "Клиенты, собранные из заказов")
        mouseClick(findChild(page, "tuneMenuButton"))
        compare(page.navigation.section, Section.Settings)
        // Settings are drawn from the document, built off the UI thread on a first visit.
        tryCompare(findChild(page, "sectionTitle"), "text", "Настройки")
    }

    function test_avatar_initials_and_user() {
        const page = makePage(1200)
        compare(findChild(findChild(page, "sidebar"), "initials").text, "АМ")
        compare(findChild(page, "sidebarUserName").text, "анна мария смирнова")
    }

    function test_sign_out_from_sidebar_and_menu() {
        let page = makePage(1200)
        testServer.expect("POST", "/api/v1/auth/sign-out", 500, "{}")
        mouseClick(findChild(page, "sidebarSignOut"))
        signOutSpy.wait(5000)

        page = makePage(1200)
        testServer.expect("POST", "/api/v1/auth/sign-out", 200, "{}")
        mouseClick(findChild(page, "profileButton"))
        const menu = findChild(page, "profileMenu")
        tryVerify(() => menu.opened)
        mouseClick(findChild(menu.contentItem, "logoutItem"))
        signOutSpy.wait(5000)
    }

    function test_top_bar_search_filters_the_board() {
        const page = makePage(1200)
        const field = findChild(page, "topbarSearchField")
        mouseClick(field)
        keyClick("2")
        compare(page.ordersBoard.searchText, "2")
        compare(page.ordersBoard.orders.count, 1)
        compare(page.shell.topbar.searchText, "2")
    }

    function test_section_shows_the_load_error_and_keeps_its_data_on_reload() {
        testServer.expect("GET", "/api/v1/workspace", 503, '{"message":"Сервер недоступен"}')
        const page = createTemporaryObject(pageComponent, testCase, { width: 1200 })
        tryVerify(() => !page.session.loading)
        page.navigation.section = Section.Stock
        const sectionPage = findChild(page, "sectionPage")
        const error = findChild(sectionPage, "errorState")
        verify(error.visible)
        compare(findChild(error, "errorStateText").text, "Сервер недоступен")
        testServer.expect("GET", "/api/v1/workspace", 200, Fixtures.workspace(Fixtures.orders(2), 3))
        testServer.expect("GET", "/api/appointments", 200, '{"appointments":[]}')
        testServer.expect("GET", "/api/team", 200, '{}')
        mouseClick(findChild(error, "retryButton"))
        tryVerify(() => page.session.hasWorkspace)
        verify(!error.visible)
        tryCompare(findChild(sectionPage, "sectionTitle"), "text", "Склад")

        // A reload that fails while data is shown keeps the section on screen.
        testServer.expect("GET", "/api/v1/workspace", 500, '{"message":"База недоступна"}')
        page.session.load()
        tryVerify(() => !page.session.loading)
        verify(findChild(sectionPage, "sectionFrame").visible)
        verify(!error.visible)
        compare(page.navigation.section, Section.Stock)
    }

    function test_clients_and_reports_draw_their_rows_without_chevrons() {
        const page = makePage(1200)
        page.navigation.section = Section.Clients
        const sectionPage = findChild(page, "sectionPage")
        const rows = findChild(sectionPage, "sectionRows")
        tryCompare(rows, "count", 3)
        verify(rows.visible)
        verify(!findChild(sectionPage, "sectionEmptyText").visible)
        compare(sectionPage.viewModel.metrics[0].value, "3")
        waitForRendering(page)
        verify(!findChild(findChild(sectionPage, "sectionRow0"), "sectionRowChevron").visible)

        page.navigation.section = Section.Reports
        tryCompare(rows, "count", 8)
        compare(findChild(sectionPage, "sectionTitle").text, "Отчёты")

        // Stock is drawn from the document, built off the UI thread on a first visit.
        page.navigation.section = Section.Stock
        tryVerify(() => sectionPage.viewModel.kind === SectionState.Overview)
        compare(rows.count, 0)
        verify(findChild(sectionPage, "sectionEmptyText").visible)
        compare(findChild(sectionPage, "sectionEmptyText").text, "Складской каталог пуст")
    }

    function test_a_large_client_list_makes_only_the_rows_on_screen() {
        testServer.expect("GET", "/api/v1/workspace", 200, Fixtures.workspace(Fixtures.orders(3000), 2))
        testServer.expect("GET", "/api/appointments", 200, '{"appointments":[]}')
        testServer.expect("GET", "/api/team", 200, '{}')
        const page = createTemporaryObject(pageComponent, testCase, { width: 1200 })
        tryVerify(() => page.session.hasWorkspace)
        page.navigation.section = Section.Clients
        const rows = findChild(findChild(page, "sectionPage"), "sectionRows")
        tryCompare(rows, "count", 3000)
        waitForRendering(page)
        verify(rows.contentItem.children.length < 100)
    }

    function test_search_box_keeps_its_place_when_the_name_arrives() {
        testServer.hold()
        testServer.expect("GET", "/api/v1/workspace", 200, Fixtures.workspace(Fixtures.orders(1), 2, false, "Сервисный центр Полярная звезда"))
        testServer.expect("GET", "/api/appointments", 200, '{"appointments":[]}')
        testServer.expect("GET", "/api/team", 200, '{}')
        const page = createTemporaryObject(pageComponent, testCase, { width: 1300 })
        const box = findChild(page, "topbarSearch")
        tryVerify(() => testServer.waiting() > 0)
        waitForRendering(page)
        verify(box.visible)
        const x = box.x
        const width = box.width
        testServer.release()
        tryVerify(() => page.session.hasWorkspace)
        waitForRendering(page)
        compare(findChild(page, "topbarOrganization").text, "СЕРВИСНЫЙ ЦЕНТР ПОЛЯРНАЯ ЗВЕЗДА")
        compare(box.x, x)
        compare(box.width, width)
    }

    // A name of megabytes from the document: the shell is drawn promptly, the name cut to its line.
    function test_a_name_of_megabytes_is_cut_to_its_line() {
        const name = "Сервис ".repeat(300000) // 2.1 million characters, 3.9 MB as sent
        testServer.expect("GET", "/api/v1/workspace", 200, Fixtures.workspace(Fixtures.orders(1), 2, false, name))
        testServer.expect("GET", "/api/appointments", 200, '{"appointments":[]}')
        testServer.expect("GET", "/api/team", 200, '{}')
        const started = Date.now()
        const page = createTemporaryObject(pageComponent, testCase, { width: 1300 })
        tryVerify(() => page.session.hasWorkspace, 20000)
        waitForRendering(page)
        verify(Date.now() - started < 20000, "drawn after " + (Date.now() - started) + " ms")
        const top = findChild(page, "topbarOrganization")
        const side = findChild(page, "sidebarOrganization")
        verify(top.text.startsWith("СЕРВИС СЕРВИС"))
        verify(side.text.startsWith("Сервис Сервис"))
        for (const line of [top, side]) {
            verify(line.text.length < 1000, line.objectName + ": " + line.text.length + " characters")
            verify(line.truncated, line.objectName)
            verify(line.width <= 240, line.objectName)
        }
    }

    function test_a_running_save_shows_in_the_top_bar_without_moving_the_search() {
        const page = makePage(1300)
        const indicator = findChild(page, "savingIndicator")
        const box = findChild(page, "topbarSearch")
        compare(indicator.opacity, 0)
        const x = box.x
        const width = box.width
        testServer.hold()
        testServer.expect("PUT", "/api/v1/workspace", 200, '{"version":9}')
        page.ordersBoard.createOrder()
        const form = page.ordersBoard.newOrderForm
        form.clientName = "Иван Петров"
        form.phone = "+7 900 000-00-00"
        form.device = "iPhone 13"
        form.malfunction = "Не заряжается"
        form.amount = "1500"
        verify(form.validate())
        page.ordersBoard.acceptNewOrder()
        tryVerify(() => testServer.waiting() > 0)
        verify(page.session.saving)
        compare(indicator.opacity, 1)
        compare(box.x, x)
        compare(box.width, width)
        testServer.release()
        tryVerify(() => !page.session.saving)
        compare(indicator.opacity, 0)
        compare(page.session.version, 9)
    }

    function test_tool_tips_are_dark_in_the_dark_theme() {
        const page = makePage(1300)
        CrmTheme.dark = true
        tryVerify(() => !CrmTheme.animating)
        for (const name of ["refreshButton", "topbarThemeButton", "profileButton"]) {
            const button = findChild(page, name)
            mouseMove(button, button.width / 2, button.height / 2)
            const tip = findChild(button, "toolTip")
            tryVerify(() => tip.opened, 3000, name)
            verify(tip.background.color.hslLightness < 0.3, name)
            verify(tip.contentItem.color.hslLightness > 0.7, name)
            mouseMove(page, 10, page.height - 10)
            tryVerify(() => !tip.visible, 3000, name)
        }
        compare(findChild(findChild(page, "refreshButton"), "toolTip").text, "Обновить")
        compare(findChild(findChild(page, "profileButton"), "toolTip").text, "Профиль")
    }

    function cleanup() {
        CrmTheme.dark = false
        testServer.release()
    }
}
