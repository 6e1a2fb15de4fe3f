import QtQuick
import QtTest
import Veldorn.App
import Veldorn.Workspace
import Veldorn.WorkspacePage
import "Fixtures.js" as Fixtures

// The stock and cash sections in a real window: an item added and moved, a cashbox created and a
// payment taken against an order, each seen in the section's figures and rows.
TestCase {
    id: testCase
    name: "StockCash"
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
    SignalSpy { id: messageSpy; signalName: "actionMessage" }

    function makePage() {
        const body = JSON.stringify({ snapshot: { orders: Fixtures.orders(3), catalog: [], stockMovements: [],
                                                  cashboxes: [], payments: [] }, version: 4, readOnly: false })
        testServer.expect("GET", "/api/v1/workspace", 200, body)
        testServer.expect("GET", "/api/appointments", 200, '{"appointments":[]}')
        testServer.expect("GET", "/api/team", 200, '{}')
        const page = createTemporaryObject(pageComponent, testCase, { width: 1300 })
        tryVerify(() => page.session.hasWorkspace)
        messageSpy.clear()
        messageSpy.target = page
        testCase.Window.window.requestActivate()
        tryVerify(() => testCase.Window.window.active)
        return page
    }

    function sectionOf(page, section) {
        page.navigation.section = section
        const sectionPage = findChild(page, "sectionPage")
        tryVerify(() => sectionPage.viewModel.title !== "")
        waitForRendering(sectionPage)
        return sectionPage
    }

    function metric(sectionPage, index) { return sectionPage.viewModel.metrics[index].value }

    // Waits for the dialog and for its action row, which is laid out at the next frame.
    function opened(dialog, buttonName) {
        tryVerify(() => dialog.opened)
        const button = findChild(dialog.contentItem, buttonName)
        tryVerify(() => button.mapToItem(dialog.background, button.width, button.height).y <= dialog.background.height)
        return button
    }

    function typeInto(field, text) {
        mouseClick(field.input)
        keyClick(Qt.Key_A, Qt.ControlModifier)
        keyClick(Qt.Key_Backspace)
        for (const c of text)
            keyClick(c)
    }

    function saved(button, message, version) {
        testServer.expect("PUT", "/api/v1/workspace", 200, '{"version":' + version + '}')
        const before = messageSpy.count
        mouseClick(button)
        tryCompare(messageSpy, "count", before + 1, 5000)
        compare(messageSpy.signalArguments[before][0], message)
        return JSON.parse(testServer.lastBody("PUT", "/api/v1/workspace")).snapshot
    }

    function test_item_moved_cashbox_made_and_payment_taken() {
        const page = makePage()
        let stock = sectionOf(page, Section.Stock)
        compare(metric(stock, 0), "0")
        compare(findChild(stock, "sectionEmptyText").text, "Складской каталог пуст")

        // A new item.
        mouseClick(findChild(stock, "sectionAction0"))
        const itemDialog = stock.stockDialogs.itemDialog
        let save = opened(itemDialog, "stockItemSave")
        mouseClick(save)
        compare(findChild(itemDialog.contentItem, "stockName").errorText, "Обязательное поле")
        typeInto(findChild(itemDialog.contentItem, "stockName"), "glue")
        typeInto(findChild(itemDialog.contentItem, "stockQuantity"), "2")
        typeInto(findChild(itemDialog.contentItem, "stockReorderPoint"), "3")
        let sent = saved(save, "Позиция добавлена на склад", 5)
        compare(sent.catalog[0].name, "glue")
        tryVerify(() => metric(stock, 0) === "1")
        compare(metric(stock, 1), "1") // 2 on hand, 3 the minimum
        tryVerify(() => findChild(stock, "sectionRow0") !== null)

        // A receipt of 3 to that item.
        mouseClick(findChild(stock, "sectionRow0"))
        const movementDialog = stock.stockDialogs.movementDialog
        save = opened(movementDialog, "movementSave")
        compare(findChild(movementDialog.contentItem, "movementStockLine").text, "Остаток: 2 · резерв: 0")
        typeInto(findChild(movementDialog.contentItem, "movementAmount"), "3")
        mouseClick(findChild(movementDialog.contentItem, "movementReason").input)
        for (const c of "delivery")
            keyClick(c)
        sent = saved(save, "Складское движение сохранено", 6)
        compare(sent.stockMovements[0].quantityAfter, 5)
        tryVerify(() => metric(stock, 1) === "0")
        tryVerify(() => findChild(stock, "sectionRow0").subtitle === "Остаток: 5 · резерв: 0")

        // A payment needs a cashbox first.
        let cash = sectionOf(page, Section.Cash)
        compare(metric(cash, 0), "0")
        const received = metric(cash, 1)
        const asked = messageSpy.count
        mouseClick(findChild(cash, "sectionAction0"))
        tryVerify(() => messageSpy.count === asked + 1)
        compare(messageSpy.signalArguments[asked][0], "Сначала создайте кассу")
        verify(!cash.cashDialogs.paymentDialog.visible)
        mouseClick(findChild(cash, "sectionAction1"))
        const cashboxDialog = cash.cashDialogs.cashboxDialog
        save = opened(cashboxDialog, "cashboxSave")
        typeInto(findChild(cashboxDialog.contentItem, "cashboxName"), "main")
        sent = saved(save, "Касса создана", 7)
        compare(sent.cashboxes[0].name, "main")

        // An income of 1500 tied to order 2, found by typing its number.
        mouseClick(findChild(cash, "sectionAction0"))
        const paymentDialog = cash.cashDialogs.paymentDialog
        save = opened(paymentDialog, "paymentSave")
        typeInto(findChild(paymentDialog.contentItem, "paymentAmount"), "1500")
        typeInto(findChild(paymentDialog.contentItem, "paymentBasis"), "repair")
        typeInto(findChild(paymentDialog.contentItem, "orderSearch"), "client 2")
        tryCompare(paymentDialog.form.orders, "count", 2)
        const choice = findChild(paymentDialog.contentItem, "orderChoice1")
        tryVerify(() => choice !== null && choice.visible)
        mouseClick(choice)
        compare(findChild(paymentDialog.contentItem, "orderChosen").text, "Заказ: №2: Client 2")
        sent = saved(save, "Платёж сохранён и отражён в кассе", 8)
        compare(sent.payments[0].orderNumber, 2)
        compare(sent.cashboxes[0].balanceKopecks, 150000)
        compare(sent.orders.find(o => o.number === 2).paidKopecks, 150000)
        tryVerify(() => metric(cash, 0) === "1")
        verify(metric(cash, 1) !== received)
        compare(metric(cash, 1), "1 500 ₽")
    }
}
