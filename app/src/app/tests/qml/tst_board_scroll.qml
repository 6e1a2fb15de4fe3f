import QtQuick
import QtQuick.Controls
import QtTest
import Veldorn.App
import Veldorn.Orders
import Veldorn.WorkspacePage
import Veldorn.Workspace
import "Fixtures.js" as Fixtures

// Moving around a long board: its place across saves, refreshes and filters, the scroll bars, the
// keys and the sideways wheel of the wide table.
TestCase {
    id: testCase
    name: "BoardScroll"
    when: windowShown
    visible: true
    width: 1300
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

    // Four statuses in turn, so a status filter keeps every fourth order.
    function manyOrders(count) {
        const statuses = ["new", "in_progress", "ready", "diagnostics"]
        const list = []
        for (let i = 1; i <= count; ++i)
            list.push(Fixtures.order(i, { status: statuses[i % 4] }))
        return list
    }

    function expectLoad(body) {
        testServer.expect("GET", "/api/v1/workspace", 200, body)
        testServer.expect("GET", "/api/appointments", 200, '{"appointments":[]}')
        testServer.expect("GET", "/api/team", 200, '{}')
    }

    function makePage(width, body) {
        expectLoad(body)
        const page = createTemporaryObject(pageComponent, testCase, { width: width })
        tryVerify(() => page.session.hasWorkspace)
        testCase.Window.window.requestActivate()
        tryVerify(() => testCase.Window.window.active)
        waitForRendering(page)
        return page
    }

    // The row under the point `y` pixels below the top of the board's viewport.
    function rowAt(board, y) {
        const i = board.indexAt(board.width / 2, board.contentY + y)
        return i < 0 ? null : board.itemAtIndex(i)
    }

    function typeInto(item, text) {
        mouseClick(item)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    // Each change happens with the board scrolled far down; the order at the top of the viewport
    // must stay there, at the same height, unless none of the rows on screen is listed any more.
    function test_board_keeps_its_place_when_the_list_changes_data() {
        return [
            { tag: "refresh", change: (page, board, top) => {
                expectLoad(Fixtures.workspace(manyOrders(400), 2))
                keyClick(Qt.Key_F5)
                tryCompare(page.session, "version", 2)
            } },
            { tag: "save of an order on screen", change: (page, board, top) => {
                mouseClick(rowAt(board, 200))
                const dialog = findChild(page, "orderEditorDialog")
                tryVerify(() => dialog.opened)
                testServer.expect("PUT", "/api/v1/workspace", 200, '{"version":2}')
                // The action buttons take their places at the next frame; a click before that
                // lands beside the dialog and closes it.
                const save = findChild(dialog.contentItem, "editorSave")
                tryVerify(() => save.mapToItem(dialog.background, save.width, 0).x <= dialog.background.width)
                mouseClick(save)
                tryCompare(page.session, "version", 2)
                tryVerify(() => !dialog.visible)
            } },
            { tag: "save of a new order above", change: (page, board, top) => {
                keySequence("Ctrl+N")
                const dialog = findChild(page, "newOrderDialog")
                tryVerify(() => dialog.opened)
                typeInto(findChild(dialog.contentItem, "newClientName").input, "Oleg")
                typeInto(findChild(dialog.contentItem, "newPhone").input, "+79110000000")
                typeInto(findChild(dialog.contentItem, "newDevice").input, "Pixel 8")
                typeInto(findChild(dialog.contentItem, "newMalfunction").input, "Cracked")
                testServer.expect("PUT", "/api/v1/workspace", 200, '{"version":2}')
                mouseClick(findChild(dialog.contentItem, "newOrderSave"))
                tryCompare(page.session, "version", 2)
                tryCompare(board, "count", 401)
            } },
            { tag: "status filter that keeps the row", change: (page, board, top) => {
                page.ordersBoard.statusFilter = top.model.status
                compare(board.count, 100)
            } },
        ]
    }

    function test_board_keeps_its_place_when_the_list_changes(data) {
        const page = makePage(1300, Fixtures.workspace(manyOrders(400), 1))
        const board = findChild(page, "ordersBoard")
        board.positionViewAtIndex(300, ListView.Beginning)
        board.contentY += 25
        waitForRendering(board)
        const top = rowAt(board, 1)
        const number = top.model.number
        const offset = top.y - board.contentY
        verify(offset < 0)

        data.change(page, board, top)
        waitForRendering(board)
        const after = rowAt(board, 1)
        verify(after, "a row at the top")
        compare(after.model.number, number)
        fuzzyCompare(after.y - board.contentY, offset, 1)
    }

    function test_new_search_without_the_rows_on_screen_starts_at_the_top() {
        const page = makePage(1300, Fixtures.workspace(manyOrders(400), 1))
        const board = findChild(page, "ordersBoard")
        board.positionViewAtIndex(300, ListView.Beginning)
        waitForRendering(board)
        page.ordersBoard.searchText = "Device 7"
        waitForRendering(board)
        verify(board.count > 0)
        verify(board.atYBeginning)
    }

    function test_scroll_bar_shows_while_the_board_overflows_and_drags() {
        const page = makePage(1300, Fixtures.workspace(manyOrders(600), 1))
        const board = findChild(page, "ordersBoard")
        const bar = board.ScrollBar.vertical
        // Shown before any scrolling, with a handle large enough to grab.
        verify(bar.visible)
        verify(bar.contentItem.visible && bar.contentItem.opacity > 0.5)
        verify(bar.contentItem.height >= 32, "handle " + bar.contentItem.height)
        verify(bar.contentItem.width >= 6)
        const handle = bar.contentItem
        mouseDrag(bar, handle.x + handle.width / 2, handle.y + handle.height / 2, 0, bar.height / 2)
        verify(board.contentY > board.originY + board.contentHeight / 3, "dragged to " + board.contentY)

        const shortPage = makePage(1300, Fixtures.workspace(Fixtures.orders(2), 1))
        verify(!findChild(shortPage, "ordersBoard").ScrollBar.vertical.visible)
    }

    function test_keys_scroll_the_board_once_focus_leaves_the_search() {
        const page = makePage(1300, Fixtures.workspace(manyOrders(200), 1))
        const board = findChild(page, "ordersBoard")
        const field = findChild(page, "topbarSearchField")
        mouseClick(field)
        verify(field.activeFocus)
        keyClick(Qt.Key_End) // the field's own key
        verify(board.atYBeginning)
        keyClick(Qt.Key_Escape)
        verify(!field.activeFocus)

        keyClick(Qt.Key_End)
        tryVerify(() => board.atYEnd)
        keyClick(Qt.Key_Home)
        tryVerify(() => board.atYBeginning)
        const top = board.contentY
        keyClick(Qt.Key_PageDown)
        tryVerify(() => board.contentY - top > board.height * 0.7)
        verify(board.contentY - top <= board.height)
        keyClick(Qt.Key_PageUp)
        tryCompare(board, "contentY", top)

        // The board's own search field lets go on Escape too.
        const boardSearch = findChild(page, "boardSearch").input
        mouseClick(boardSearch)
        verify(boardSearch.activeFocus)
        keyClick(Qt.Key_Escape)
        verify(!boardSearch.activeFocus)
        keyClick(Qt.Key_PageDown)
        tryVerify(() => board.contentY > top)
    }

    function test_wide_table_scrolls_sideways_by_wheel() {
        const page = makePage(1300, Fixtures.workspace(manyOrders(40), 1))
        const board = findChild(page, "ordersBoard")
        verify(board.tableMode)
        const end = board.tableWidth - (board.contentWidth_ - 2)
        verify(end > 0)
        const bar = findChild(page, "tableScrollBar")
        verify(bar.visible)
        const x = board.width / 2
        const y = board.height - 150
        const y0 = board.contentY
        const sideways = [["horizontal wheel", -120, 0, Qt.NoModifier], ["shift and wheel", 0, -120, Qt.ShiftModifier]]
        for (const c of sideways) {
            const before = board.tableOffset
            mouseWheel(board, x, y, c[1], c[2], Qt.NoButton, c[3])
            verify(board.tableOffset > before, c[0])
            compare(board.contentY, y0, c[0])
        }
        mouseWheel(board, x, y, 12000, 0)
        compare(board.tableOffset, 0)
        mouseWheel(board, x, y, -12000, 0)
        compare(board.tableOffset, end)
        verify(bar.position > 0)

        // The plain wheel still moves the list, not the table.
        mouseWheel(board, x, y, 0, -120)
        tryVerify(() => board.contentY > y0)
        compare(board.tableOffset, end)
    }

    function test_sideways_bar_only_with_a_table_wider_than_the_panel() {
        let page = makePage(1300, Fixtures.workspace(manyOrders(3), 1))
        const bar = findChild(page, "tableScrollBar")
        verify(bar.visible)
        page.ordersBoard.searchText = "nothing like it"
        tryCompare(findChild(page, "ordersBoard"), "count", 0)
        verify(!bar.visible)

        page = makePage(1300, Fixtures.workspace([], 1))
        verify(!findChild(page, "tableScrollBar").visible)

        // From 1422 the panel holds the whole table.
        page = makePage(1422, Fixtures.workspace(manyOrders(3), 1))
        verify(findChild(page, "ordersBoard").tableMode)
        verify(!findChild(page, "tableScrollBar").visible)
        page = makePage(1421, Fixtures.workspace(manyOrders(3), 1))
        verify(findChild(page, "tableScrollBar").visible)
    }
}
