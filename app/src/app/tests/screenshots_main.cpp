// veldorn-screenshots: opens the real window on a scripted server and saves pictures of each screen
// (sign-in wide and narrow, board as table and cards with its end, drop-down, profile menu, a tool tip,
// the read-only and the empty board, dialogs with the CSV import's, narrow shell, every section wide and
// narrow, the tables' and the profile's dialogs) in both themes, for a person to look at. Run under Xvfb:
// xvfb-run -s "-screen 0 1600x1000x24" veldorn-screenshots DIR
#include "app_startup.h"
#include "crm_api.h"
#include "crm_app.h"
#include "scripted_http_server.h"
#include "update_service.h"
#include "workspace_section.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QMetaObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <veldorn/domain/json.h>
#include <veldorn/domain/workspace.h>

namespace {

QByteArray workspaceBody(bool readOnly = false) {
    using namespace veldorn;
    const char* statuses[] = {"new",         "diagnostics", "waiting_approval", "waiting_parts",
                              "in_progress", "ready",       "completed",        "cancelled"};
    const char* names[] = {"Иван Петров", "Мария Ким",  "Олег Сидоров",
                           "Анна Белова", "Пётр Орлов", "Елена Смирнова"};
    const char* devices[] = {"iPhone 13 Pro", "Samsung Galaxy S21", "MacBook Air M1", "Xiaomi Redmi Note 10",
                             "iPad 9",        "Huawei P30"};
    const char* faults[] = {"Не заряжается", "Разбит экран, не работает сенсор в нижней части",
                            "Залит водой",   "Нет звука",
                            "Не включается", "Шумит вентилятор"};
    json::array orders;
    for (int i = 1; i <= 24; ++i) {
        json::object client{{"id", "client-" + std::to_string(i)},
                            {"name", names[i % 6]},
                            {"phone", "+7 900 " + std::to_string(100 + i) + "-22-33"},
                            {"email", ""}};
        const std::string created =
            "2025-03-" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "T10:00:00Z";
        orders.push_back(json::object{
            {"id", "order-" + std::to_string(i)},
            {"number", i},
            {"createdAt", created},
            {"updatedAt", created},
            {"status", statuses[i % 8]},
            {"deadlineAt", i % 3 == 0 ? json::value("2025-03-20T10:00:00Z") : json::value(nullptr)},
            {"client", client},
            {"device", devices[i % 6]},
            {"storageCapacity", ""},
            {"serialNumber", ""},
            {"malfunction", faults[i % 6]},
            {"agreedAmountKopecks", 150000 + i * 12345},
            {"paidKopecks", i % 2 ? 0 : 150000 + i * 12345},
            {"manager", "Анна"},
            {"technician", i % 4 ? "Сергей" : ""},
            {"location", "Сервис Плюс"},
            {"items", json::array()}});
    }
    json::array schedule;
    for (int weekday = 0; weekday <= 6; ++weekday)
        schedule.push_back(json::object{{"weekday", weekday},
                                        {"enabled", weekday >= 1 && weekday <= 5},
                                        {"start", "10:00"},
                                        {"end", "19:00"}});
    json::object booking{{"enabled", true},
                         {"title", "Запись в Сервис Плюс"},
                         {"description", "Диагностика и ремонт телефонов и ноутбуков"},
                         {"address", "Ленина, 1"},
                         {"phone", "+7 900 100-20-30"},
                         {"slotIntervalMinutes", 30},
                         {"horizonDays", 30},
                         {"services", json::array{json::object{{"id", "service-1"},
                                                               {"name", "Диагностика"},
                                                               {"durationMinutes", 30},
                                                               {"priceKopecks", 0},
                                                               {"active", true}},
                                                  json::object{{"id", "service-2"},
                                                               {"name", "Замена экрана"},
                                                               {"durationMinutes", 120},
                                                               {"priceKopecks", 850000},
                                                               {"active", false}}}},
                         {"schedule", schedule}};
    // Tables: a price list with a few cells, an empty schedule, and one stored with a huge size.
    json::object cells{
        {"0:0", "Услуга"},      {"0:1", "Цена, ₽"},       {"1:0", "Замена экрана iPhone 13"},
        {"1:1", "9 500"},       {"2:0", "Замена аккумулятора"}, {"2:1", "3 200"},
        {"3:0", "Диагностика"}, {"3:1", "бесплатно"},           {"11:4", "Примечание"}};
    const auto table = [](const char* id, const char* title, json::object cells, json::value rows,
                          json::value columns) {
        json::object sheet;
        sheet["id"] = "sheet-1";
        sheet["name"] = "Лист 1";
        sheet["rowCount"] = rows;
        sheet["columnCount"] = columns;
        sheet["cells"] = std::move(cells);
        sheet["styles"] = json::object();
        sheet["merges"] = json::array();
        json::array sheets;
        sheets.emplace_back(std::move(sheet));
        json::object record;
        record["id"] = id;
        record["title"] = title;
        record["createdAt"] = "2025-03-01T10:00:00Z";
        record["updatedAt"] = "2025-03-01T10:00:00Z";
        record["sheets"] = std::move(sheets);
        return record;
    };
    json::array spreadsheets;
    spreadsheets.push_back(table("spreadsheet-1", "Прайс-лист", cells, 30, 12));
    spreadsheets.push_back(table("spreadsheet-2", "График смен", {}, 30, 12));
    spreadsheets.push_back(table("spreadsheet-3", "Архив", {{"0:0", "старое"}}, 5000000000LL, 1e12));
    json::object snapshot{{"orders", orders},
                          {"spreadsheets", spreadsheets},
                          {"organizationProfile", json::object{{"name", "Сервис Плюс"},
                                                               {"tagline", "Ремонт телефонов и ноутбуков"},
                                                               {"phone", "+7 900 123-45-67"},
                                                               {"address", "Москва, ул. Тверская, 1"}}}};
    snapshot["catalog"] = parseJson(R"([
        {"id":"catalog-1","name":"Дисплей iPhone 13 Pro","quantity":10,"reserved":7,"reorderPoint":3,"costKopecks":850000},
        {"id":"catalog-2","name":"Аккумулятор Samsung S21","quantity":2,"reserved":0,"reorderPoint":3,"costKopecks":190000},
        {"id":"catalog-3","name":"Термопаста","quantity":"много","reserved":0,"reorderPoint":1,"costKopecks":30000}])");
    snapshot["cashboxes"] = parseJson(R"([{"id":"cashbox-1","name":"Основная касса","balanceKopecks":1250000},
        {"id":"cashbox-2","name":"Терминал","balanceKopecks":0}])");
    snapshot["payments"] = parseJson(R"([
        {"id":"payment-2","basis":"Оплата ремонта №22","amountKopecks":421590,"direction":"income"},
        {"id":"payment-1","basis":"Закупка запчастей","amountKopecks":150000,"direction":"expense"}])");
    snapshot["bookingSettings"] = booking;
    return QByteArray::fromStdString(
        serializeJson(json::object{{"snapshot", snapshot}, {"version", 7}, {"readOnly", readOnly}}));
}

constexpr const char* kTeam = R"({"members":[
    {"id":"m1","name":"Анна Смирнова","email":"anna@service.ru","role":"owner","active":true},
    {"id":"m2","name":"Сергей Волков","email":"sergey@service.ru","phone":"+7 900 555-11-22","role":"technician","active":true},
    {"id":"m3","name":"Ольга Ким","email":"olga@service.ru","role":"cashier","active":false}],
  "branches":[{"id":"b1","name":"Сервис Плюс на Ленина","address":"Ленина, 1","workHours":"10:00–19:00","active":true},
    {"id":"b2","name":"Сервис Плюс в центре"}],
  "invitations":[{"email":"pavel@service.ru","role":"manager"}],
  "actor":{"memberId":"m1"},
  "organization":{"bookingUrl":"http://127.0.0.1:8787/book/0123456789abcdef0123456789abcdef"}})";

constexpr const char* kAppointments = R"({"appointments":[
    {"id":"a1","clientName":"Ульяна Орлова","date":"2025-03-21","time":"10:30","serviceName":"Диагностика","status":"new","isRead":false},
    {"id":"a2","clientName":"Фёдор Литвинов","date":"2025-03-21","time":"12:00","serviceName":"Замена экрана","status":"confirmed","isRead":true},
    {"id":"a3","name":"Игорь","date":"2025-03-22","time":"","serviceName":"","status":"cancelled","isRead":true}]})";

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    veldorn::prepareApplication();
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(out);

    veldorn::testing::ScriptedHttpServer server;
    veldorn::CrmApi api(server.url());
    veldorn::updates::UpdateService updates(server.url());
    veldorn::CrmApp root(&api, &updates);
    QQmlApplicationEngine engine;
    if (!veldorn::loadMainWindow(engine))
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    const auto shot = [&](const QString& name, int width, int height) {
        window->resize(width, height);
        QTest::qWait(500);
        window->grabWindow().save(out + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    const auto bothThemes = [&](const QString& name, int width, int height) {
        shot(name + QStringLiteral("-light"), width, height);
        root.toggleTheme();
        shot(name + QStringLiteral("-dark"), width, height);
        root.toggleTheme();
    };
    QTest::qWait(300);
    bothThemes(QStringLiteral("signin-wide"), 1400, 900);
    bothThemes(QStringLiteral("signin-narrow"), 700, 900);

    try {
        (void)veldorn::Workspace::fromJson(veldorn::parseJson(workspaceBody().toStdString()).as_object());
    } catch (const std::exception& e) {
        qWarning("fixture: %s", e.what());
    }
    server.serve("GET", "/api/v1/workspace", {200, workspaceBody(), {}});
    // Saves go as whole documents (a server without the operations route), as the pictures script them.
    server.serve("POST", "/api/v1/workspace/operations", {404, R"({"error":"Not found"})", {}});
    server.serve("GET", "/api/v1/workspace/changes", {404, R"({"error":"Not found"})", {}});
    server.serve("GET", "/api/appointments", {200, kAppointments, {}});
    server.serve("GET", "/api/team", {200, kTeam, {}});
    QObject* flow = window->findChild<QObject*>(QStringLiteral("sessionFlow"));
    QObject* flowState = flow->property("flowState").value<QObject*>();
    QMetaObject::invokeMethod(flowState, "signIn", Q_ARG(QString, QStringLiteral("anna@service.ru")),
                              Q_ARG(QString, QStringLiteral("Анна Смирнова")));
    QTest::qWait(800);
    bothThemes(QStringLiteral("board-table"), 1500, 1000);
    bothThemes(QStringLiteral("board-cards"), 820, 1000);
    bothThemes(QStringLiteral("shell-narrow-979"), 979, 900);

    auto* page = window->findChild<QObject*>(QStringLiteral("ordersPage"));
    QObject* board = page->property("ordersBoard").value<QObject*>();
    QObject* session = page->property("session").value<QObject*>();
    const auto item = [&](const char* name) { return window->findChild<QQuickItem*>(QLatin1String(name)); };
    const auto invoke = [](QObject* object, const char* method) {
        if (object)
            QMetaObject::invokeMethod(object, method);
    };

    // The table's end: the panel's bottom edge, and the sideways bar under the last row when the
    // table is wider than the panel.
    for (const int width : {1300, 820}) {
        window->resize(width, 1000);
        QTest::qWait(300);
        invoke(item("ordersBoard"), "positionViewAtEnd");
        bothThemes(width == 820 ? QStringLiteral("board-cards-end") : QStringLiteral("board-table-end-1300"),
                   width, 1000);
    }
    invoke(item("ordersBoard"), "positionViewAtBeginning");

    // The status list open, the profile menu open, a tool tip.
    window->resize(1500, 1000);
    QTest::qWait(300);
    QObject* statusPopup = item("statusList")->property("popup").value<QObject*>();
    invoke(statusPopup, "open");
    bothThemes(QStringLiteral("board-status-list-open"), 1500, 1000);
    invoke(statusPopup, "close");
    QObject* profileMenu = window->findChild<QObject*>(QStringLiteral("profileMenu"));
    invoke(profileMenu, "open");
    bothThemes(QStringLiteral("profile-menu-open"), 1500, 1000);
    invoke(profileMenu, "close");
    for (const bool dark : {false, true}) {
        if (dark)
            root.toggleTheme();
        QQuickItem* refresh = item("refreshButton");
        QTest::mouseMove(window, refresh->mapToScene(QPointF(20, 20)).toPoint());
        QTest::qWait(1000);
        window->grabWindow().save(out + (dark ? QStringLiteral("/tooltip-refresh-dark.png")
                                              : QStringLiteral("/tooltip-refresh-light.png")));
        QTest::mouseMove(window, QPoint(700, 900));
        QTest::qWait(300);
        if (dark)
            root.toggleTheme();
    }

    // A save on its way: the ring in the top bar (with its words when wide).
    server.hold();
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":8})");
    QMetaObject::invokeMethod(board, "createOrder");
    if (QObject* form = board->property("newOrderForm").value<QObject*>()) {
        form->setProperty("clientName", QStringLiteral("Иван Петров"));
        form->setProperty("phone", QStringLiteral("+7 900 000-00-00"));
        form->setProperty("device", QStringLiteral("iPhone 13"));
        form->setProperty("malfunction", QStringLiteral("Не заряжается"));
        form->setProperty("amount", QStringLiteral("1500"));
        bool valid = false;
        QMetaObject::invokeMethod(form, "validate", Q_RETURN_ARG(bool, valid));
        invoke(board, "acceptNewOrder");
    }
    bothThemes(QStringLiteral("board-saving"), 1500, 1000);
    bothThemes(QStringLiteral("board-saving-narrow"), 820, 1000);
    server.release();
    QTest::qWait(500);

    // Nothing found: the empty panel with its border and no sideways bar.
    board->setProperty("searchText", QStringLiteral("ничего похожего"));
    bothThemes(QStringLiteral("board-empty-1300"), 1300, 1000);
    board->setProperty("searchText", QString());

    // Read-only: the banner and the disabled "Новый заказ".
    server.expect("GET", "/api/v1/workspace", 200, workspaceBody(true));
    invoke(session, "load");
    QTest::qWait(800);
    bothThemes(QStringLiteral("board-read-only"), 1500, 1000);
    bothThemes(QStringLiteral("board-read-only-narrow"), 820, 1000);
    invoke(session, "load");
    QTest::qWait(800);
    QMetaObject::invokeMethod(board, "createOrder");
    bothThemes(QStringLiteral("dialog-new-order"), 1400, 1000);
    auto* dialog = window->findChild<QObject*>(QStringLiteral("newOrderDialog"));
    QMetaObject::invokeMethod(dialog, "close");
    QMetaObject::invokeMethod(board, "openOrder", Q_ARG(int, 0));
    bothThemes(QStringLiteral("dialog-editor"), 1400, 1000);
    auto* editor = window->findChild<QObject*>(QStringLiteral("orderEditorDialog"));
    if (editor)
        QMetaObject::invokeMethod(editor, "close");

    // The CSV import dialog with the board's own export on the clipboard, then with a text too large
    // to edit (read-only, with its note).
    invoke(board, "exportOrders");
    QTest::qWait(500);
    auto* csvDialog = window->findChild<QObject*>(QStringLiteral("csvImportDialog"));
    invoke(board, "importOrders");
    bothThemes(QStringLiteral("dialog-csv-import"), 1400, 1000);
    bothThemes(QStringLiteral("dialog-csv-import-narrow"), 420, 800);
    invoke(csvDialog, "close");
    const QString exported = QGuiApplication::clipboard()->text();
    QGuiApplication::clipboard()->setText(exported +
                                          exported.mid(exported.indexOf(QLatin1Char('\n'))).repeated(400));
    invoke(board, "importOrders");
    bothThemes(QStringLiteral("dialog-csv-import-large"), 1400, 1000);
    invoke(csvDialog, "close");

    QObject* navigation = page->property("navigation").value<QObject*>();
    for (const veldorn::SectionInfo& section : veldorn::sections::all()) {
        if (section.key == veldorn::Section::Orders)
            continue;
        navigation->setProperty("section", QVariant::fromValue(section.key));
        const QString name =
            QStringLiteral("section-%1")
                .arg(QString::fromLatin1(QMetaEnum::fromType<veldorn::Section::Key>().valueToKey(section.key))
                         .toLower());
        bothThemes(name + QStringLiteral("-wide"), 1400, 900);
        bothThemes(name + QStringLiteral("-narrow"), 420, 800);
    }

    // The tables' dialogs: the name of a new table, the editor on a filled table (a cell selected in
    // the grid) and on one stored with a huge size.
    navigation->setProperty("section", QVariant::fromValue(veldorn::Section::Spreadsheets));
    QTest::qWait(300);
    QObject* spreadsheetDialogs = window->findChild<QObject*>(QStringLiteral("spreadsheetDialogs"));
    QObject* spreadsheets =
        spreadsheetDialogs ? spreadsheetDialogs->property("spreadsheets").value<QObject*>() : nullptr;
    if (spreadsheets) {
        invoke(spreadsheets, "addSpreadsheet");
        bothThemes(QStringLiteral("dialog-spreadsheet-name"), 1400, 900);
        invoke(window->findChild<QObject*>(QStringLiteral("nameDialog")), "close");
        QMetaObject::invokeMethod(spreadsheets, "editSpreadsheet", Q_ARG(int, 0));
        if (QObject* form = spreadsheets->property("editorForm").value<QObject*>())
            QMetaObject::invokeMethod(form, "selectGridCell", Q_ARG(int, 1), Q_ARG(int, 1));
        bothThemes(QStringLiteral("dialog-spreadsheet-editor"), 1400, 1000);
        bothThemes(QStringLiteral("dialog-spreadsheet-editor-narrow"), 420, 800);
        auto* editorDialog = window->findChild<QObject*>(QStringLiteral("spreadsheetEditorDialog"));
        invoke(editorDialog, "close");
        QTest::qWait(400);
        QMetaObject::invokeMethod(spreadsheets, "editSpreadsheet", Q_ARG(int, 2));
        if (QObject* form = spreadsheets->property("editorForm").value<QObject*>()) {
            form->setProperty("coordinate", QStringLiteral("ZZ10000"));
            QMetaObject::invokeMethod(form, "selectGridCell", Q_ARG(int, 9999), Q_ARG(int, 701));
        }
        QTest::qWait(400);
        // Scrolled to the grid's last drawn cell, ZZ10000.
        if (auto* grid = window->findChild<QQuickItem*>(QStringLiteral("spreadsheetTable"))) {
            grid->setProperty("contentX", grid->property("contentWidth").toReal() - grid->width());
            grid->setProperty("contentY", grid->property("contentHeight").toReal() - grid->height());
        }
        bothThemes(QStringLiteral("dialog-spreadsheet-editor-huge"), 1400, 1000);
        invoke(editorDialog, "close");
    }

    // The organisation's profile dialog.
    navigation->setProperty("section", QVariant::fromValue(veldorn::Section::Settings));
    QTest::qWait(300);
    QObject* settingsDialogs = window->findChild<QObject*>(QStringLiteral("settingsDialogs"));
    if (QObject* settings =
            settingsDialogs ? settingsDialogs->property("settings").value<QObject*>() : nullptr) {
        invoke(settings, "editOrganizationProfile");
        bothThemes(QStringLiteral("dialog-organization-profile"), 1400, 1000);
        bothThemes(QStringLiteral("dialog-organization-profile-narrow"), 420, 800);
        invoke(window->findChild<QObject*>(QStringLiteral("organizationProfileDialog")), "close");
    }

    // The stock and cash dialogs, each over its section.
    const auto sectionDialogs = [&](veldorn::Section::Key key, const char* dialogs, const char* state) {
        navigation->setProperty("section", QVariant::fromValue(key));
        QTest::qWait(300);
        QObject* sectionPage = window->findChild<QObject*>(QStringLiteral("sectionPage"));
        QObject* holder = sectionPage ? sectionPage->property(dialogs).value<QObject*>() : nullptr;
        return holder ? holder->property(state).value<QObject*>() : nullptr;
    };
    const auto dialogShots = [&](const QString& name, const char* dialogName) {
        bothThemes(name, 1400, 1000);
        bothThemes(name + QStringLiteral("-narrow"), 420, 800);
        invoke(window->findChild<QObject*>(QLatin1String(dialogName)), "close");
    };
    QObject* stockState = sectionDialogs(veldorn::Section::Stock, "stockDialogs", "stockState");
    invoke(stockState, "addStockItem");
    dialogShots(QStringLiteral("dialog-stock-item"), "stockItemDialog");
    QMetaObject::invokeMethod(stockState, "changeStockItem", Q_ARG(int, 0));
    if (QObject* form = stockState ? stockState->property("movementForm").value<QObject*>() : nullptr) {
        form->setProperty("kindIndex", 1);
        form->setProperty("amount", QStringLiteral("5"));
    }
    dialogShots(QStringLiteral("dialog-stock-movement"), "stockMovementDialog");
    QObject* cashState = sectionDialogs(veldorn::Section::Cash, "cashDialogs", "cashState");
    invoke(cashState, "addCashbox");
    if (QObject* form = cashState ? cashState->property("cashboxForm").value<QObject*>() : nullptr) {
        form->setProperty("name", QStringLiteral("Терминал"));
        bool valid = false;
        QMetaObject::invokeMethod(form, "validate", Q_RETURN_ARG(bool, valid));
    }
    dialogShots(QStringLiteral("dialog-cashbox"), "cashboxDialog");
    invoke(cashState, "addPayment");
    dialogShots(QStringLiteral("dialog-payment"), "paymentDialog");
    invoke(cashState, "addPayment");
    if (QObject* form = cashState ? cashState->property("paymentForm").value<QObject*>() : nullptr)
        if (auto* orders = form->property("orders").value<QObject*>())
            orders->setProperty("filterText", QStringLiteral("иван"));
    dialogShots(QStringLiteral("dialog-payment-search"), "paymentDialog");

    // The team's and the online booking's dialogs, opened as their section's buttons and rows open them.
    const auto openFrom = [&](const char* dialogs, const QString& command, const QVariant& argument) {
        QObject* operations =
            window->findChild<QObject*>(QLatin1String(dialogs))->property("operations").value<QObject*>();
        bool handled = false;
        QMetaObject::invokeMethod(operations, "run", Q_RETURN_ARG(bool, handled), Q_ARG(QString, command),
                                  Q_ARG(QVariant, argument));
    };
    const auto closeDialog = [&](const char* name) {
        if (QObject* dialog = window->findChild<QObject*>(QLatin1String(name)))
            invoke(dialog, "close");
    };
    navigation->setProperty("section", QVariant::fromValue(veldorn::Section::Team));
    QTest::qWait(300);
    openFrom("teamDialogs", QStringLiteral("inviteMember"), {});
    bothThemes(QStringLiteral("dialog-team-invite"), 1400, 900);
    closeDialog("teamInviteDialog");
    openFrom("teamDialogs", QStringLiteral("editTeamMember"), 1);
    bothThemes(QStringLiteral("dialog-team-member"), 1400, 900);
    closeDialog("teamMemberDialog");
    openFrom("teamDialogs", QStringLiteral("editTeamMember"), 0);
    bothThemes(QStringLiteral("dialog-team-member-owner"), 1400, 900);
    closeDialog("teamMemberDialog");
    openFrom("teamDialogs", QStringLiteral("editLocation"), 0);
    bothThemes(QStringLiteral("dialog-location"), 1400, 900);
    bothThemes(QStringLiteral("dialog-location-narrow"), 420, 800);
    closeDialog("locationDialog");
    navigation->setProperty("section", QVariant::fromValue(veldorn::Section::Booking));
    QTest::qWait(300);
    openFrom("bookingDialogs", QStringLiteral("changeAppointment"), 0);
    bothThemes(QStringLiteral("dialog-appointment-status"), 1400, 900);
    closeDialog("appointmentStatusDialog");
    openFrom("bookingDialogs", QStringLiteral("editBookingSettings"), {});
    bothThemes(QStringLiteral("dialog-booking-settings"), 1400, 1000);
    bothThemes(QStringLiteral("dialog-booking-settings-narrow"), 420, 800);
    closeDialog("bookingSettingsDialog");
    return 0;
}
