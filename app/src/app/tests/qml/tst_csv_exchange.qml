import QtQuick
import QtTest
import Veldorn.App
import Veldorn.WorkspacePage
import "Fixtures.js" as Fixtures

// The panel's export and import buttons through the system clipboard, in a real window.
TestCase {
    id: testCase
    name: "CsvExchange"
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

    function makePage(body) {
        testServer.expect("GET", "/api/v1/workspace", 200, body)
        testServer.expect("GET", "/api/appointments", 200, '{"appointments":[]}')
        testServer.expect("GET", "/api/team", 200, '{}')
        const page = createTemporaryObject(pageComponent, testCase, { width: 1300 })
        tryVerify(() => page.session.hasWorkspace)
        messageSpy.clear()
        messageSpy.target = page
        testCase.Window.window.requestActivate()
        tryVerify(() => testCase.Window.window.active)
        waitForRendering(page)
        return page
    }

    function openImport(page) {
        mouseClick(findChild(page, "importButton"))
        const dialog = findChild(page, "csvImportDialog")
        tryVerify(() => dialog.opened)
        // The action row is laid out at the next frame; a click before that lands beside the dialog.
        const confirm = findChild(dialog.contentItem, "csvImportConfirm")
        tryVerify(() => confirm.mapToItem(dialog.background, confirm.width, confirm.height).y <= dialog.background.height)
        return dialog
    }

    function test_export_then_import_with_a_row_typed_in() {
        const page = makePage(Fixtures.workspace(Fixtures.orders(3), 4))
        mouseClick(findChild(page, "exportButton"))
        tryCompare(messageSpy, "count", 1)
        compare(messageSpy.signalArguments[0][0], "CSV с 3 заказами скопирован в буфер")
        const exported = testClipboard.text()
        const lines = exported.split("\r\n")
        compare(lines.length, 4)
        compare(lines[0], "Номер,Статус,Клиент,Телефон,Устройство,Неисправность,Сумма")
        compare(lines[1].split(",")[0], "3") // newest first

        testClipboard.setText(exported + "\r\n,ready,Oleg,+79110000000,Pixel 8,Cracked,2500")
        const dialog = openImport(page)
        compare(dialog.title, "Импорт заказов из CSV")
        const field = findChild(dialog.contentItem, "csvImportText")
        verify(field.input.activeFocus)
        verify(!field.input.readOnly)
        verify(!findChild(dialog.contentItem, "csvImportNote").visible)
        keyClick(Qt.Key_End, Qt.ControlModifier)
        keyClick(Qt.Key_Return)
        for (const c of ",new,Ivan,+79000000000,iPad,Glass,1")
            keyClick(c)
        testServer.expect("PUT", "/api/v1/workspace", 200, '{"version":5}')
        mouseClick(findChild(dialog.contentItem, "csvImportConfirm"))
        tryVerify(() => !dialog.visible)
        tryCompare(messageSpy, "count", 2, 5000)
        compare(messageSpy.signalArguments[1][0], "Импортировано заказов: 2")
        const sent = JSON.parse(testServer.lastBody("PUT", "/api/v1/workspace"))
        compare(sent.snapshot.orders.length, 5)
        compare(sent.snapshot.orders[0].client.name, "Oleg")
        compare(sent.snapshot.orders[1].client.name, "Ivan")
        compare(page.ordersBoard.totalCount, 5)
        tryVerify(() => findChild(page, "orderRow:4") !== null && findChild(page, "orderRow:5") !== null)
    }

    // A text too large to edit opens read-only with its note, and the whole of it is imported: the one
    // new row lies far beyond the part shown.
    function test_large_text_is_imported_whole() {
        const page = makePage(Fixtures.workspace(Fixtures.orders(3), 4))
        const header = "Номер,Статус,Клиент,Телефон,Устройство,Неисправность,Сумма\r\n"
        const taken = "1,new,Client 1,+7 900 000-00-11,Device 1,Broken 1,1500.00\r\n"
        testClipboard.setText(header + taken.repeat(10000) + "99,new,Oleg,+79110000000,Pixel 8,Cracked,1")
        const dialog = openImport(page)
        const field = findChild(dialog.contentItem, "csvImportText")
        verify(field.input.readOnly)
        verify(field.text.length < 100000)
        verify(findChild(dialog.contentItem, "csvImportNote").visible)
        testServer.expect("PUT", "/api/v1/workspace", 200, '{"version":5}')
        mouseClick(findChild(dialog.contentItem, "csvImportConfirm"))
        tryCompare(messageSpy, "count", 1, 5000)
        compare(messageSpy.signalArguments[0][0], "Импортировано заказов: 1")
        compare(JSON.parse(testServer.lastBody("PUT", "/api/v1/workspace")).snapshot.orders[0].number, 99)
    }

    function test_cancel_imports_nothing() {
        const page = makePage(Fixtures.workspace(Fixtures.orders(1), 4))
        const putsBefore = testServer.count("PUT", "/api/v1/workspace") // the server serves every test
        testClipboard.setText("Номер,Статус,Клиент,Телефон,Устройство,Неисправность,Сумма\n,new,Oleg,+79110000000,Pixel,Cracked,1")
        const dialog = openImport(page)
        mouseClick(findChild(dialog.contentItem, "csvImportCancel"))
        tryVerify(() => !dialog.visible)
        wait(50)
        compare(messageSpy.count, 0)
        compare(testServer.count("PUT", "/api/v1/workspace"), putsBefore)
        compare(page.ordersBoard.csvImportForm, null)
    }
}
