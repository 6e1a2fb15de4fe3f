import QtQuick
import QtTest
import Veldorn.App
import Veldorn.Orders
import Veldorn.WorkspacePage
import Veldorn.Workspace
import "Fixtures.js" as Fixtures

TestCase {
    id: testCase
    name: "Board"
    when: windowShown
    visible: true
    width: 1400
    height: 900

    Component {
        id: pageComponent
        OrdersPage {
            height: 900
            api: CrmApp.api
            userName: "Anna"
            email: "anna@x.ru"
        }
    }
    Component { id: headingComponent; PageHeading {} }
    Component { id: metricsComponent; Metrics {} }
    Component { id: panelHeaderComponent; PanelHeader {} }
    SignalSpy { id: messageSpy; signalName: "actionMessage" }

    function makePage(width, body) {
        testServer.expect("GET", "/api/v1/workspace", 200, body || Fixtures.workspace(Fixtures.orders(3), 4))
        testServer.expect("GET", "/api/appointments", 200, '{"appointments":[]}')
        testServer.expect("GET", "/api/team", 200, '{}')
        const page = createTemporaryObject(pageComponent, testCase, { width: width })
        tryVerify(() => page.session.hasWorkspace)
        messageSpy.clear()
        messageSpy.target = page
        testCase.Window.window.requestActivate()
        tryVerify(() => testCase.Window.window.active)
        waitForRendering(page)
        return page
    }

    // A dialog lays out its action buttons at the next frame after its form arrives; a click before
    // that lands beside the dialog and closes it.
    function waitUntilInside(dialog, item) {
        tryVerify(() => {
            const p = item.mapToItem(dialog.background, item.width, item.height)
            return p.x <= dialog.background.width && p.y <= dialog.background.height
        })
    }

    function typeInto(item, text) {
        mouseClick(item)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function test_heading_button_beside_from_560() {
        const narrow = createTemporaryObject(headingComponent, testCase, { width: 559 })
        verify(narrow.stacked)
        const wide = createTemporaryObject(headingComponent, testCase, { width: 560 })
        verify(!wide.stacked)
        const button = findChild(wide, "newOrderButton")
        verify(button.width >= 154 && button.height >= 42)
        compare(findChild(narrow, "newOrderButton").width, 559)
    }

    function test_metric_card_widths() {
        const cases = [[900, (900 - 36) / 4], [899.9, (899.9 - 12) / 2], [520, (520 - 12) / 2], [519, 174]]
        for (const c of cases) {
            const m = createTemporaryObject(metricsComponent, testCase, { width: c[0] })
            compare(m.cardWidth, c[1], "width " + c[0])
        }
    }

    function test_panel_header_one_row_from_760() {
        verify(createTemporaryObject(panelHeaderComponent, testCase, { width: 760 }).oneRow)
        verify(!createTemporaryObject(panelHeaderComponent, testCase, { width: 759 }).oneRow)
    }

    function test_table_from_850_and_cards_below() {
        // Window 898: margins 24, so the panel gets exactly 850.
        let page = makePage(898)
        verify(findChild(page, "ordersBoard").tableMode)
        tryVerify(() => findChild(page, "orderRow:3") !== null)
        page = makePage(897)
        verify(!findChild(page, "ordersBoard").tableMode)
        tryVerify(() => findChild(page, "orderCard:3") !== null)
    }

    function test_page_margins_follow_the_window_width() {
        let page = makePage(760)
        compare(findChild(page, "ordersBoard").sideMargin, 24)
        page = makePage(759)
        compare(findChild(page, "ordersBoard").sideMargin, 12)
    }

    function test_figures_count_badge_and_empty_board() {
        const list = [Fixtures.order(1, { status: "ready" }), Fixtures.order(2, { status: "in_progress", deadlineAt: "2020-01-01T00:00:00Z" }),
                      Fixtures.order(3, { agreedAmountKopecks: 0 })]
        const page = makePage(1300, Fixtures.workspace(list, 1))
        compare(findChild(findChild(page, "metricActive"), "metricValue").text, "2")
        compare(findChild(findChild(page, "metricOverdue"), "metricValue").text, "1")
        compare(findChild(findChild(page, "metricReady"), "metricValue").text, "1")
        compare(findChild(findChild(page, "metricUnpaid"), "metricValue").text, "2")
        mouseClick(findChild(page, "quickFilter:Просроченные"))
        compare(page.ordersBoard.orders.count, 1)
        typeInto(findChild(page, "boardSearch").input, "nothing like it")
        compare(page.ordersBoard.orders.count, 0)
        tryVerify(() => findChild(page, "emptyOrders") && findChild(page, "emptyOrders").visible)
        compare(findChild(page, "countBadgeText").text, "3")
    }

    function test_create_order_through_the_dialog() {
        const page = makePage(1300)
        mouseClick(findChild(page, "newOrderButton"))
        const dialog = findChild(page, "newOrderDialog")
        tryVerify(() => dialog.opened)
        compare(dialog.title, "Новый заказ №4")
        mouseClick(findChild(dialog.contentItem, "newOrderSave"))
        compare(findChild(dialog.contentItem, "newClientName").errorText, "Обязательное поле")
        verify(dialog.visible)

        typeInto(findChild(dialog.contentItem, "newClientName").input, "Oleg")
        typeInto(findChild(dialog.contentItem, "newPhone").input, "+79110000000")
        typeInto(findChild(dialog.contentItem, "newDevice").input, "Pixel 8")
        typeInto(findChild(dialog.contentItem, "newMalfunction").input, "Cracked")
        typeInto(findChild(dialog.contentItem, "newAmount").input, "2500,5")
        testServer.expect("PUT", "/api/v1/workspace", 200, '{"version":5}')
        mouseClick(findChild(dialog.contentItem, "newOrderSave"))
        tryVerify(() => !dialog.visible)
        messageSpy.wait(5000)
        compare(messageSpy.signalArguments[0][0], "Заказ №4 сохранён")
        const sent = JSON.parse(testServer.lastBody("PUT", "/api/v1/workspace"))
        compare(sent.version, 4)
        compare(sent.snapshot.orders[0].agreedAmountKopecks, 250050)
        compare(sent.snapshot.orders[0].client.name, "Oleg")
        compare(page.session.version, 5)
        tryVerify(() => findChild(page, "orderRow:4") !== null)
    }

    function test_failed_save_brings_the_dialog_back_with_the_typed_texts() {
        const page = makePage(1300)
        keySequence("Ctrl+N")
        const dialog = findChild(page, "newOrderDialog")
        tryVerify(() => dialog.opened)
        typeInto(findChild(dialog.contentItem, "newClientName").input, "Oleg")
        typeInto(findChild(dialog.contentItem, "newPhone").input, "+79110000000")
        typeInto(findChild(dialog.contentItem, "newDevice").input, "Pixel 8")
        typeInto(findChild(dialog.contentItem, "newMalfunction").input, "Cracked")
        testServer.expect("PUT", "/api/v1/workspace", 422, '{"message":"Данные не прошли проверку"}')
        mouseClick(findChild(dialog.contentItem, "newOrderSave"))
        messageSpy.wait(5000)
        compare(messageSpy.signalArguments[0][0], "Данные не прошли проверку")
        tryVerify(() => dialog.opened)
        compare(findChild(dialog.contentItem, "newDevice").text, "Pixel 8")
        compare(findChild(dialog.contentItem, "newClientName").text, "Oleg")
        keyClick(Qt.Key_Escape)
        tryVerify(() => !dialog.visible)
        compare(page.session.version, 4)
    }

    function test_open_and_edit_an_order() {
        const page = makePage(1300)
        tryVerify(() => findChild(page, "orderRow:2") !== null)
        mouseClick(findChild(page, "orderRow:2"))
        const dialog = findChild(page, "orderEditorDialog")
        tryVerify(() => dialog.opened)
        waitForRendering(dialog.contentItem)
        compare(dialog.title, "Заказ №2")
        const amount = findChild(dialog.contentItem, "editAmount")
        compare(amount.text, "1500.00")
        verify(!amount.readOnly)
        verify(!findChild(dialog.contentItem, "editAmountNote").visible)
        mouseClick(amount.input)
        tryVerify(() => amount.input.activeFocus)
        keySequence(StandardKey.SelectAll)
        keyClick(Qt.Key_Backspace)
        compare(amount.text, "")
        waitUntilInside(dialog, findChild(dialog.contentItem, "editorSave"))
        mouseClick(findChild(dialog.contentItem, "editorSave"))
        tryCompare(amount, "errorText", "Укажите корректную сумму")
        typeInto(amount.input, "99.99")
        testServer.expect("PUT", "/api/v1/workspace", 200, '{"version":5}')
        keyClick(Qt.Key_Return)
        messageSpy.wait(5000)
        compare(messageSpy.signalArguments[0][0], "Заказ №2 обновлён")
        const sent = JSON.parse(testServer.lastBody("PUT", "/api/v1/workspace"))
        const edited = sent.snapshot.orders.find(o => o.number === 2)
        compare(edited.agreedAmountKopecks, 9999)
        compare(edited.id, "order-2")
    }

    function test_amount_of_an_order_with_items_is_shown_read_only() {
        const items = [{ quantity: 2, priceKopecks: 1999 }]
        const list = [Fixtures.order(1), Fixtures.order(2, { items: items, agreedAmountKopecks: 999 })]
        const page = makePage(1300, Fixtures.workspace(list, 4))
        tryVerify(() => findChild(page, "orderRow:2") !== null)
        mouseClick(findChild(page, "orderRow:2"))
        const dialog = findChild(page, "orderEditorDialog")
        tryVerify(() => dialog.opened)
        // The note's wrapped height settles after opening, and the centred dialog with it.
        waitForRendering(dialog.contentItem)
        const amount = findChild(dialog.contentItem, "editAmount")
        compare(amount.text, "39.98")
        verify(amount.readOnly)
        const note = findChild(dialog.contentItem, "editAmountNote")
        verify(note.visible)
        compare(note.text, "Сумма считается по позициям заказа")
        testServer.expect("PUT", "/api/v1/workspace", 200, '{"version":5}')
        mouseClick(findChild(dialog.contentItem, "editorSave"))
        messageSpy.wait(5000)
        compare(messageSpy.signalArguments[0][0], "Заказ №2 обновлён")
        const sent = JSON.parse(testServer.lastBody("PUT", "/api/v1/workspace"))
        compare(sent.snapshot.orders.find(o => o.number === 2).agreedAmountKopecks, 999)
    }

    function test_read_only_workspace() {
        const page = makePage(1300, Fixtures.workspace(Fixtures.orders(2), 3, true))
        verify(findChild(page, "readOnlyBanner").visible)
        verify(!findChild(page, "newOrderButton").enabled)
        keySequence("Ctrl+N")
        verify(!findChild(page, "newOrderDialog").visible)
        tryVerify(() => findChild(page, "orderRow:1") !== null)
        mouseClick(findChild(page, "orderRow:1"))
        const dialog = findChild(page, "orderEditorDialog")
        tryVerify(() => dialog.opened)
        verify(!findChild(dialog.contentItem, "editClientName").enabled)
        verify(!findChild(dialog.contentItem, "editorStatus").enabled)
        verify(findChild(dialog.contentItem, "editorClose").visible)
        verify(!findChild(dialog.contentItem, "editorSave").visible)
        mouseClick(findChild(dialog.contentItem, "editorClose"))
        tryVerify(() => !dialog.visible)
    }

    function test_pull_to_refresh_on_a_short_board() {
        const page = makePage(1300, Fixtures.workspace([Fixtures.order(1)], 1))
        const board = findChild(page, "ordersBoard")
        testServer.expect("GET", "/api/v1/workspace", 200, Fixtures.workspace(Fixtures.orders(2), 2))
        testServer.expect("GET", "/api/appointments", 200, '{"appointments":[]}')
        testServer.expect("GET", "/api/team", 200, '{}')
        mouseDrag(board, board.width / 2, 60, 0, 260, Qt.LeftButton, Qt.NoModifier, 40)
        tryCompare(page.session, "version", 2)
        compare(page.ordersBoard.totalCount, 2)
        tryVerify(() => !board.refreshing)
    }

    function test_refresh_failure_shows_inline_error_over_the_data() {
        const page = makePage(1300)
        testServer.expect("GET", "/api/v1/workspace", 500, '{"message":"Не удалось загрузить заказы"}')
        keyClick(Qt.Key_F5)
        tryVerify(() => findChild(page, "inlineError").visible)
        compare(findChild(page, "inlineError").text, "Не удалось загрузить заказы")
        compare(page.ordersBoard.totalCount, 3)
    }

    function test_first_load_failure_shows_error_view_with_retry() {
        testServer.expect("GET", "/api/v1/workspace", 503, '{"message":"Сервер недоступен"}')
        const page = createTemporaryObject(pageComponent, testCase, { width: 1300 })
        tryVerify(() => !page.session.loading)
        const error = findChild(page, "errorState")
        verify(error.visible)
        compare(findChild(error, "errorStateText").text, "Сервер недоступен")
        testServer.expect("GET", "/api/v1/workspace", 200, Fixtures.workspace(Fixtures.orders(1), 1))
        testServer.expect("GET", "/api/appointments", 200, '{"appointments":[]}')
        testServer.expect("GET", "/api/team", 200, '{}')
        mouseClick(findChild(error, "retryButton"))
        tryVerify(() => page.session.hasWorkspace)
    }

    function test_ctrl_f_focuses_the_search() {
        const page = makePage(1300)
        keySequence(StandardKey.Find)
        verify(findChild(page, "topbarSearchField").activeFocus)
        keyClick("3")
        compare(page.ordersBoard.searchText, "3")
    }

    function test_status_list_shows_every_entry() {
        const page = makePage(1300)
        const list = findChild(page, "statusList")
        mouseClick(list)
        tryVerify(() => list.popup.opened)
        const entries = list.popup.contentItem
        compare(entries.count, 9)
        verify(entries.height >= entries.contentHeight, entries.height + " < " + entries.contentHeight)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !list.popup.visible)
    }
}
