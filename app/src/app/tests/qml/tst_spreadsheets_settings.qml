import QtQuick
import QtTest
import Veldorn.App
import Veldorn.Workspace
import Veldorn.WorkspacePage
import "Fixtures.js" as Fixtures

// Creating a table, filling cells through the grid and the fields, and editing the organisation's
// profile, in a real window.
TestCase {
    id: testCase
    name: "SpreadsheetsSettings"
    when: windowShown
    visible: true
    width: 1400
    height: 1000

    Component {
        id: pageComponent
        OrdersPage {
            height: 1000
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
        const page = createTemporaryObject(pageComponent, testCase, { width: 1400 })
        tryVerify(() => page.session.hasWorkspace)
        messageSpy.clear()
        messageSpy.target = page
        testCase.Window.window.requestActivate()
        tryVerify(() => testCase.Window.window.active)
        waitForRendering(page)
        return page
    }

    // Waits until the dialog is open and its buttons are laid out inside it.
    function openedDialog(page, name, buttonName) {
        const dialog = findChild(page, name)
        tryVerify(() => dialog.opened)
        const button = findChild(dialog.contentItem, buttonName)
        tryVerify(() => button.mapToItem(dialog.background, button.width, button.height).y <= dialog.background.height)
        return dialog
    }

    function typeText(text) {
        for (const c of text)
            keyClick(c)
    }

    function test_create_a_table_and_fill_it_through_the_grid() {
        const page = makePage(Fixtures.workspace(Fixtures.orders(1), 4))
        page.navigation.section = Section.Spreadsheets
        const sectionPage = findChild(page, "sectionPage")
        tryVerify(() => findChild(sectionPage, "sectionEmptyText").visible)
        compare(findChild(sectionPage, "sectionEmptyText").text, "Рабочих таблиц пока нет")

        mouseClick(findChild(sectionPage, "sectionAction0"))
        const nameDialog = openedDialog(page, "nameDialog", "nameDialogSave")
        compare(nameDialog.title, "Новая таблица")
        const nameField = findChild(nameDialog.contentItem, "nameDialogField")
        verify(nameField.input.activeFocus)
        compare(nameField.text, "Новая таблица")
        keyClick(Qt.Key_A, Qt.ControlModifier)
        typeText("  Price ")
        testServer.expect("PUT", "/api/v1/workspace", 200, '{"version":5}')
        keyClick(Qt.Key_Return)
        tryCompare(messageSpy, "count", 1, 5000)
        compare(messageSpy.signalArguments[0][0], "Таблица «Price» создана")
        tryCompare(page.session, "version", 5)
        tryVerify(() => findChild(sectionPage, "sectionRow0"))
        const row = findChild(sectionPage, "sectionRow0")
        compare(row.title, "Price")
        compare(row.subtitle, "Заполнено ячеек: 0")

        mouseClick(row)
        const editor = openedDialog(page, "spreadsheetEditorDialog", "spreadsheetSave")
        compare(findChild(editor.contentItem, "spreadsheetTitle").text, "Price")
        compare(findChild(editor.contentItem, "spreadsheetSize").text, "Строк: 30, столбцов: 12")
        verify(findChild(editor.contentItem, "filledCellsHint").visible)
        // A click on the grid's cell B2 selects it in the fields.
        tryVerify(() => findChild(editor.contentItem, "gridCell_1_1"))
        const cell = findChild(editor.contentItem, "gridCell_1_1")
        mouseClick(cell)
        compare(findChild(editor.contentItem, "cellCoordinate").text, "B2")
        const value = findChild(editor.contentItem, "cellValue")
        mouseClick(value)
        typeText("9 500")
        mouseClick(findChild(editor.contentItem, "applyCell"))
        tryCompare(findChild(editor.contentItem, "gridCell_1_1"), "display", "9 500")
        // And through the coordinate field, with Enter in the value field.
        const coordinate = findChild(editor.contentItem, "cellCoordinate")
        coordinate.text = "A1"
        value.text = ""
        mouseClick(value)
        typeText("Service")
        keyClick(Qt.Key_Return)
        tryCompare(findChild(editor.contentItem, "gridCell_0_0"), "display", "Service")
        // The list of filled cells grew by a line: the dialog is laid out again before the next click.
        waitForRendering(editor.contentItem)
        // Outside the sheet: the error, nothing applied.
        coordinate.text = "M1"
        mouseClick(findChild(editor.contentItem, "applyCell"))
        compare(findChild(editor.contentItem, "spreadsheetError").text, "Введите ячейку в пределах таблицы")
        verify(!findChild(editor.contentItem, "filledCellsHint").visible)
        compare(findChild(editor.contentItem, "filledCell0").modelData.coordinate, "A1")
        compare(findChild(editor.contentItem, "filledCell1").modelData.coordinate, "B2")

        testServer.expect("PUT", "/api/v1/workspace", 200, '{"version":6}')
        mouseClick(findChild(editor.contentItem, "spreadsheetSave"))
        tryVerify(() => !editor.visible)
        tryCompare(messageSpy, "count", 2, 5000)
        compare(messageSpy.signalArguments[1][0], "Таблица сохранена")
        const sent = JSON.parse(testServer.lastBody("PUT", "/api/v1/workspace"))
        compare(sent.snapshot.spreadsheets.length, 1)
        compare(sent.snapshot.spreadsheets[0].title, "Price")
        compare(JSON.stringify(sent.snapshot.spreadsheets[0].sheets[0].cells), '{"1:1":"9 500","0:0":"Service"}')
        compare(sent.snapshot.orders.length, 1)
        tryCompare(page.session, "version", 6)
    }

    function test_profile_name_shows_in_the_shell_at_once() {
        const page = makePage(Fixtures.workspace([], 2, false, "Старое имя"))
        compare(findChild(page, "sidebarOrganization").text, "Старое имя")
        page.navigation.section = Section.Settings
        const sectionPage = findChild(page, "sectionPage")
        tryVerify(() => findChild(sectionPage, "sectionAction0"))
        mouseClick(findChild(sectionPage, "sectionAction0"))
        const dialog = openedDialog(page, "organizationProfileDialog", "profileSave")
        compare(dialog.title, "Реквизиты организации")
        const name = findChild(dialog.contentItem, "profileName")
        compare(name.text, "Старое имя")
        compare(findChild(dialog.contentItem, "profileTagline").text, "Ремонт цифровой техники")

        // Too short: the dialog stays with the field's message.
        name.text = " М "
        mouseClick(findChild(dialog.contentItem, "profileSave"))
        verify(dialog.opened)
        compare(name.errorText, "Обязательное поле")

        name.text = ""
        mouseClick(name)
        typeText(" Master Plus ")
        testServer.expect("PUT", "/api/v1/workspace", 200, '{"version":3}')
        mouseClick(findChild(dialog.contentItem, "profileSave"))
        tryCompare(messageSpy, "count", 1, 5000)
        compare(messageSpy.signalArguments[0][0], "Настройки организации сохранены")
        const sent = JSON.parse(testServer.lastBody("PUT", "/api/v1/workspace"))
        compare(sent.snapshot.organizationProfile.name, "Master Plus")
        tryCompare(findChild(page, "sidebarOrganization"), "text", "Master Plus")
        compare(findChild(page, "topbarOrganization").text, "MASTER PLUS")
        // The section's first row and its version figure follow too.
        tryVerify(() => findChild(sectionPage, "sectionRow0").title === "Master Plus")
        compare(findChild(sectionPage, "sectionMetricValue").text, "3")
    }
}
