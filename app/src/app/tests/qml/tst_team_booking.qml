import QtQuick
import QtTest
import Veldorn.App
import Veldorn.Ui
import Veldorn.WorkspacePage
import Veldorn.Workspace
import "Fixtures.js" as Fixtures

// The team and online-booking sections with their dialogs, in a real window against the scripted server.
TestCase {
    id: testCase
    name: "TeamAndBooking"
    when: windowShown
    visible: true
    width: 1400
    height: 900

    readonly property string team: JSON.stringify({
        members: [{ id: "m1", name: "Анна", email: "anna@x.ru", role: "owner", active: true },
                  { id: "m2", name: "Сергей", email: "sergey@x.ru", role: "technician", active: true }],
        branches: [{ id: "b1", name: "Центр", address: "Ленина, 1" }],
        invitations: [{ id: "i1", email: "pavel@x.ru", role: "manager" }],
        actor: { memberId: "m1" }
    })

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
        testServer.expect("GET", "/api/v1/workspace", 200, body || Fixtures.workspace(Fixtures.orders(1), 4))
        testServer.expect("GET", "/api/appointments", 200,
                          '{"appointments":[{"id":"a1","clientName":"Ульяна","date":"2025-03-21","time":"10:30","status":"new","isRead":false}]}')
        testServer.expect("GET", "/api/team", 200, team)
        const page = createTemporaryObject(pageComponent, testCase, { width: 1300 })
        tryVerify(() => page.session.hasWorkspace)
        messageSpy.clear()
        messageSpy.target = page.session
        testCase.Window.window.requestActivate()
        tryVerify(() => testCase.Window.window.active)
        return page
    }

    function waitForActions(dialog, name) {
        const button = findChild(dialog.contentItem, name)
        tryVerify(() => dialog.opened)
        tryVerify(() => button.mapToItem(dialog.background, button.width, button.height).y <= dialog.background.height)
        return button
    }

    function test_team_section_rows_and_invitation() {
        const page = makePage()
        page.navigation.section = Section.Team
        const sectionPage = findChild(page, "sectionPage")
        tryCompare(findChild(sectionPage, "sectionTitle"), "text", "Команда и филиалы")
        waitForRendering(sectionPage)
        compare(sectionPage.viewModel.rows.rowCount(), 4)
        const metrics = sectionPage.viewModel.metrics
        compare(metrics.map(m => m.value), ["2", "1", "1"])

        mouseClick(findChild(sectionPage, "sectionAction0"))
        const dialog = findChild(page, "teamInviteDialog")
        const send = waitForActions(dialog, "inviteSend")
        compare(dialog.title, "Пригласить сотрудника")
        const email = findChild(dialog.contentItem, "inviteEmail")
        verify(email.input.activeFocus)
        for (const c of "pavel.example")
            keyClick(c)
        mouseClick(send)
        compare(email.errorText, "Укажите корректный email")
        verify(dialog.opened)

        email.text = "  oleg@x.ru "
        testServer.expect("POST", "/api/team/invitations", 201, "{}")
        testServer.expect("GET", "/api/team", 200, team)
        mouseClick(send)
        tryVerify(() => !dialog.visible)
        tryCompare(messageSpy, "count", 1, 5000)
        compare(messageSpy.signalArguments[0][0], "Приглашение отправлено")
        compare(JSON.parse(testServer.lastBody("POST", "/api/team/invitations")), { email: "oleg@x.ru", role: "manager" })
    }

    function test_owner_row_opens_without_role_and_a_refused_edit_comes_back() {
        const page = makePage()
        page.navigation.section = Section.Team
        const sectionPage = findChild(page, "sectionPage")
        tryCompare(findChild(sectionPage, "sectionTitle"), "text", "Команда и филиалы")
        waitForRendering(sectionPage)
        mouseClick(findChild(sectionPage, "sectionRow0"))
        const dialog = findChild(page, "teamMemberDialog")
        const save = waitForActions(dialog, "memberSave")
        verify(!findChild(dialog.contentItem, "memberRole").visible)
        compare(findChild(dialog.contentItem, "memberName").text, "Анна")
        findChild(dialog.contentItem, "memberPhone").text = "+7 900"
        testServer.expect("PATCH", "/api/team/members/m1", 403, '{"message":"Недостаточно прав"}')
        mouseClick(save)
        tryCompare(messageSpy, "count", 1, 5000)
        compare(messageSpy.signalArguments[0][0], "Недостаточно прав")
        // Back with what was typed.
        tryVerify(() => dialog.opened)
        compare(findChild(dialog.contentItem, "memberPhone").text, "+7 900")
        dialog.close()
    }

    function test_invitation_row_revokes_after_confirmation() {
        const page = makePage()
        page.navigation.section = Section.Team
        const sectionPage = findChild(page, "sectionPage")
        tryCompare(findChild(sectionPage, "sectionTitle"), "text", "Команда и филиалы")
        waitForRendering(sectionPage)
        mouseClick(findChild(sectionPage, "sectionRow3"))
        const dialog = findChild(page, "revokeInvitationDialog")
        const confirm = waitForActions(dialog, "revokeConfirm")
        verify(findChild(dialog.contentItem, "revokeText").text.indexOf("pavel@x.ru") >= 0)
        testServer.expect("DELETE", "/api/team/invitations/i1", 200, '{"ok":true}')
        testServer.expect("GET", "/api/team", 200, team)
        mouseClick(confirm)
        tryVerify(() => !dialog.visible)
        tryCompare(messageSpy, "count", 1, 5000)
        compare(messageSpy.signalArguments[0][0], "Приглашение отозвано")
        compare(testServer.count("DELETE", "/api/team/invitations/i1"), 1)
    }

    function test_own_address_change_asks_for_the_password() {
        const page = makePage()
        page.navigation.section = Section.Team
        const sectionPage = findChild(page, "sectionPage")
        tryCompare(findChild(sectionPage, "sectionTitle"), "text", "Команда и филиалы")
        waitForRendering(sectionPage)
        mouseClick(findChild(sectionPage, "sectionRow0"))
        const dialog = findChild(page, "teamMemberDialog")
        const save = waitForActions(dialog, "memberSave")
        const password = findChild(dialog.contentItem, "memberPassword")
        verify(!password.visible)
        findChild(dialog.contentItem, "memberEmail").text = "anna.new@x.ru"
        verify(password.visible)
        mouseClick(save)
        compare(password.errorText, "Введите текущий пароль, чтобы сменить свой email")
        verify(dialog.opened)
        password.text = "password-1"
        testServer.expect("PATCH", "/api/team/members/m1", 200, '{"member":{"id":"m1"},"emailChange":{"email":"anna.new@x.ru"}}')
        testServer.expect("GET", "/api/team", 200, team)
        mouseClick(save)
        tryCompare(messageSpy, "count", 1, 5000)
        compare(messageSpy.signalArguments[0][0],
                "Сотрудник обновлён. Ссылка для подтверждения отправлена на anna.new@x.ru: email изменится, когда по ней перейдут")
        compare(JSON.parse(testServer.lastBody("PATCH", "/api/team/members/m1")).password, "password-1")
    }

    function test_booking_status_dialog_sends_the_new_status() {
        const page = makePage()
        page.navigation.section = Section.Booking
        const sectionPage = findChild(page, "sectionPage")
        tryCompare(findChild(sectionPage, "sectionTitle"), "text", "Онлайн-запись")
        waitForRendering(sectionPage)
        mouseClick(findChild(sectionPage, "sectionRow0"))
        const dialog = findChild(page, "appointmentStatusDialog")
        const save = waitForActions(dialog, "statusSave")
        findChild(dialog.contentItem, "appointmentStatus").currentIndex = 1
        findChild(dialog.contentItem, "appointmentStatus").activated(1)
        testServer.expect("PATCH", "/api/appointments/a1", 200, "{}")
        mouseClick(save)
        tryCompare(messageSpy, "count", 1, 5000)
        compare(messageSpy.signalArguments[0][0], "Статус онлайн-записи обновлён")
        compare(JSON.parse(testServer.lastBody("PATCH", "/api/appointments/a1")), { status: "confirmed", isRead: true })
    }

    // A document whose booking settings hold a hundred thousand services: "Настроить запись" opens
    // promptly with only the cards on screen made, and a save that finds a wrong one far down the
    // list keeps the dialog and brings that card into view.
    function test_booking_settings_with_a_hundred_thousand_services() {
        const services = []
        for (let i = 0; i < 100000; ++i)
            services.push({ id: "s" + i, name: "Услуга " + i, durationMinutes: i === 60000 ? 5 : 60,
                            priceKopecks: 100, active: true })
        const page = makePage(JSON.stringify({
            snapshot: { orders: Fixtures.orders(1), bookingSettings: { title: "Запись", services: services } },
            version: 4, readOnly: false }))
        page.navigation.section = Section.Booking
        const sectionPage = findChild(page, "sectionPage")
        tryCompare(findChild(sectionPage, "sectionTitle"), "text", "Онлайн-запись")
        waitForRendering(sectionPage)
        const dialog = findChild(page, "bookingSettingsDialog")
        const started = Date.now()
        mouseClick(findChild(sectionPage, "sectionAction0"))
        tryVerify(() => dialog.opened, 20000)
        waitForRendering(dialog.contentItem)
        // Generous: the whole list drawn at once took over a minute.
        verify(Date.now() - started < 20000, "opened after " + (Date.now() - started) + " ms")
        const list = findChild(dialog.contentItem, "bookingServices")
        compare(list.count, 100000)
        verify(list.contentItem.children.length < 20)
        compare(findChild(list.itemAtIndex(0), "serviceName").text, "Услуга 0")

        const body = dialog.contentItem
        body.contentY = body.contentHeight - body.height
        const save = waitForActions(dialog, "bookingSave")
        const saves = testServer.count("PUT", "/api/v1/workspace")
        mouseClick(save)
        verify(dialog.opened)
        compare(testServer.count("PUT", "/api/v1/workspace"), saves)
        tryVerify(() => list.itemAtIndex(60000) !== null)
        const wrong = list.itemAtIndex(60000)
        compare(findChild(wrong, "serviceName").text, "Услуга 60000")
        compare(findChild(wrong, "serviceDuration").errorText, "От 15 до 480 минут")
        verify(wrong.y + wrong.height > list.contentY && wrong.y < list.contentY + list.height)
        verify(list.contentItem.children.length < 20)
    }
}
