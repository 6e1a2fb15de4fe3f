#include "booking_operations.h"
#include "booking_section.h"
#include "workspace_fixture.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>

using namespace veldorn;
using veldorn::testing::workspaceBody;
using veldorn::testing::WorkspaceFixture;

namespace {

// Stands in for the browser: records the addresses handed to it.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by its name through the meta-object system, so it has to stay a
    // slot called "open" taking one QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

// The session belongs to the base class while operations is a member here, so operations is
// destroyed first and its session pointer stays good until then.
class BookingOperationsTest : public WorkspaceFixture {
protected:
    BookingOperations operations;
    std::unique_ptr<QSignalSpy> messages;

    void SetUp() override {
        WorkspaceFixture::SetUp();
        operations.setSession(session.get());
        // The spy gathers messages for the whole test, so an old message stays the last one until
        // another is emitted.
        messages = std::make_unique<QSignalSpy>(session.get(), &WorkspaceSession::actionMessage);
    }
    // Loads a version 1 workspace with `extra` added, then puts three appointments into the
    // session directly. Row 0 has a slash in its id, and row 2 has neither a status nor a read
    // flag.
    void show(json::object extra = {}, bool readOnly = false) {
        loadWith(workspaceBody(json::array{}, 1, readOnly, std::move(extra)));
        std::vector<json::object> list;
        const json::value parsed = json::parse(R"([{"id":"a/1","status":"new","isRead":false},
                                               {"id":"a2","status":"confirmed","isRead":false},{"id":"a3"}])");
        for (const auto& item : parsed.as_array())
            list.push_back(item.as_object());
        session->setAppointments(Appointment::listFromJson(list));
    }
    QString lastMessage() const {
        return messages->isEmpty() ? QString() : messages->last().at(0).toString();
    }
    bool run(QCoro::Task<bool> task) { return WorkspaceFixture::run(std::move(task)); }
};

// Three rounds: a refusal by the server, a success, and a server that can't be reached. After the
// success even the row stored without a read flag counts as read.
TEST_F(BookingOperationsTest, MarkAllReadUpdatesTheListOnlyWhenTheServerAgrees) {
    show();
    server.expect("PATCH", "/api/appointments", 500, R"({"message":"Сервер занят"})");
    EXPECT_FALSE(run(operations.markAllRead()));
    EXPECT_EQ(lastMessage(), "Сервер занят");
    EXPECT_EQ(session->appointments()[0].isRead, false);

    server.expect("PATCH", "/api/appointments", 200, "{}");
    EXPECT_TRUE(run(operations.markAllRead()));
    // Both sides are parsed, so key order and spacing in the body don't matter.
    EXPECT_EQ(json::parse(server.requests().last().body.toStdString()),
              json::parse(R"({"markAllRead":true})"));
    for (const Appointment& a : session->appointments())
        EXPECT_EQ(a.isRead, true);
    EXPECT_EQ(lastMessage(), "Все онлайн-записи отмечены прочитанными");

    server.stopListening();
    EXPECT_FALSE(run(operations.markAllRead()));
    EXPECT_FALSE(lastMessage().isEmpty());
    // The success text of the round before is still in the spy, so a non-empty message alone would
    // prove nothing; it has to differ from that text.
    EXPECT_NE(lastMessage(), "Все онлайн-записи отмечены прочитанными");
}

TEST_F(BookingOperationsTest, StatusChangeSendsOnlyANewStatus) {
    show();
    operations.run(kChangeAppointmentCommand, 2); // no status: nothing opens
    EXPECT_EQ(operations.statusForm(), nullptr);

    operations.run(kChangeAppointmentCommand, 0);
    ASSERT_NE(operations.statusForm(), nullptr);
    // Counted before the submit, so an equal count afterwards shows that an unchanged status sends
    // no request, though the form closes.
    const int requests = static_cast<int>(server.requests().size());
    EXPECT_FALSE(run(operations.submitStatus())); // the same status
    EXPECT_EQ(server.requests().size(), requests);
    EXPECT_EQ(operations.statusForm(), nullptr);

    // The unchanged submit dropped the form, so it has to be opened again.
    operations.run(kChangeAppointmentCommand, 0);
    operations.statusForm()->setStatusIndex(3);
    // Made after the dialog was opened, so the one signal counted below is the reopening after the
    // 404.
    QSignalSpy reopened(&operations, &BookingOperations::statusDialogRequested);
    // The id "a/1" travels as a%2F1; a bare slash would split it into two path segments.
    server.expect("PATCH", "/api/appointments/a%2F1", 404, R"({"message":"Запись не найдена"})");
    EXPECT_FALSE(run(operations.submitStatus()));
    EXPECT_EQ(lastMessage(), "Запись не найдена");
    EXPECT_EQ(reopened.count(), 1);
    ASSERT_NE(operations.statusForm(), nullptr);
    EXPECT_EQ(operations.statusForm()->chosen(), "cancelled");

    server.expect("PATCH", "/api/appointments/a%2F1", 200, "{}");
    // Submits the form the failure brought back, without choosing again: index 3, "cancelled",
    // survived the error.
    EXPECT_TRUE(run(operations.submitStatus()));
    EXPECT_EQ(json::parse(server.requests().last().body.toStdString()),
              json::parse(R"({"status":"cancelled","isRead":true})"));
    EXPECT_EQ(session->appointments()[0].status, "cancelled");
    EXPECT_EQ(session->appointments()[0].isRead, true);
    // Row 1 was unread too and has to stay so: the change touches its own row.
    EXPECT_EQ(session->appointments()[1].isRead, false);
    EXPECT_EQ(lastMessage(), "Статус онлайн-записи обновлён");
}

TEST_F(BookingOperationsTest, SettingsAreSavedWithTheDocument) {
    // "custom" is a key the dialog has no field for, put here to show that it reaches the server
    // unchanged.
    show(json::object{
        {"bookingSettings", json::parse(R"({"title":"Запись","services":[{"id":"s1","name":"Ремонт"}],
        "custom":1})")}});
    operations.run(kBookingSettingsCommand, {});
    BookingSettingsDialogState* form = operations.settingsForm();
    ASSERT_NE(form, nullptr);
    form->setHorizon("7");
    // save() has to succeed before submitSettings(), which sends what it wrote.
    ASSERT_TRUE(form->save());
    server.expect("PUT", "/api/v1/workspace", 422, R"({"message":"Данные не прошли проверку"})");
    EXPECT_FALSE(run(operations.submitSettings()));
    // The very same object comes back after the 422, so it can be submitted again without another
    // save().
    EXPECT_EQ(operations.settingsForm(), form); // back with what was typed
    EXPECT_EQ(form->horizon(), "7");
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":2})");
    EXPECT_TRUE(run(operations.submitSettings()));
    const json::object sent = sentSnapshot().at("bookingSettings").as_object();
    EXPECT_EQ(sent.at("horizonDays"), 7);
    EXPECT_EQ(sent.at("custom"), 1);
    EXPECT_EQ(lastMessage(), "Настройки онлайн-записи сохранены");
    EXPECT_EQ(session->version(), 2);
}

// Someone else saved the settings while the dialog was open: the dialog comes back over their record
// with what was typed here, and saving again keeps both.
TEST_F(BookingOperationsTest, SettingsChangedMeanwhileComeBackOverTheNewerRecord) {
    // Both users start from this record: here the horizon and a service name are changed, the
    // other user changes the address and adds "extra".
    show(json::object{{"bookingSettings", json::parse(R"({"title":"Запись","address":"Старый адрес",
        "horizonDays":30,"services":[{"id":"s1","name":"Ремонт"}]})")}});
    operations.run(kBookingSettingsCommand, {});
    BookingSettingsDialogState* form = operations.settingsForm();
    ASSERT_NE(form, nullptr);
    form->setHorizon("7");
    form->service(0)->setName("Ремонт экрана");
    ASSERT_TRUE(form->save());
    server.expect("PUT", "/api/v1/workspace", 409, R"({"message":"Данные изменились"})");
    // Read after the 409: the document is now at version 2 with the other user's settings.
    server.expect("GET", "/api/v1/workspace", 200,
                  workspaceBody(json::array{}, 2, false,
                                json::object{{"bookingSettings", json::parse(R"({"title":"Запись",
        "address":"Новый адрес","horizonDays":30,"extra":2,"services":[{"id":"s1","name":"Ремонт"}]})")}}));
    EXPECT_FALSE(run(operations.submitSettings()));
    EXPECT_EQ(
        lastMessage(),
        "Настройки онлайн-записи тем временем изменил другой сотрудник: проверьте их и сохраните ещё раз");
    // One PUT so far: the merged settings are not sent until the user has seen them and saves
    // again.
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 1);
    BookingSettingsDialogState* rebased = operations.settingsForm();
    ASSERT_NE(rebased, nullptr);
    EXPECT_EQ(rebased->horizon(), "7");                                // typed
    EXPECT_EQ(rebased->service(0)->name(), "Ремонт экрана");           // typed
    EXPECT_EQ(rebased->property("address").toString(), "Новый адрес"); // theirs

    ASSERT_TRUE(rebased->save());
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":3})");
    EXPECT_TRUE(run(operations.submitSettings()));
    // The second PUT carries both sides: 7 and the service name typed here, the address and
    // "extra" from version 2.
    const json::object sent = sentSnapshot().at("bookingSettings").as_object();
    EXPECT_EQ(sent.at("horizonDays"), 7);
    EXPECT_EQ(sent.at("address"), "Новый адрес");
    EXPECT_EQ(sent.at("extra"), 2);
    EXPECT_EQ(sent.at("services").as_array().at(0).as_object().at("name"), "Ремонт экрана");
}

// Two refusals that differ in what the user sees: a document without booking settings gives a
// message, a read-only workspace opens neither dialog and says nothing.
TEST_F(BookingOperationsTest, SettingsNeedTheirRecordAndAWritableWorkspace) {
    show();
    operations.run(kBookingSettingsCommand, {});
    EXPECT_EQ(operations.settingsForm(), nullptr);
    EXPECT_EQ(lastMessage(), "Настройки онлайн-записи не загружены");

    show(json::object{{"bookingSettings", json::object{}}}, true);
    // Taken after the second load, so the equal count below covers just the two commands.
    const auto before = messages->count();
    operations.run(kBookingSettingsCommand, {});
    operations.run(kChangeAppointmentCommand, 0);
    EXPECT_EQ(operations.settingsForm(), nullptr);
    EXPECT_EQ(operations.statusForm(), nullptr);
    EXPECT_EQ(messages->count(), before);
}

TEST_F(BookingOperationsTest, TheLinkIsCopiedAndOnlyAWebAddressIsOpened) {
    show();
    UrlCatcher browser;
    QDesktopServices::setUrlHandler("http", &browser, "open");
    QDesktopServices::setUrlHandler("https", &browser, "open");
    // The file scheme is caught as well, so a file link let through would show up in `opened`
    // instead of reaching the desktop.
    QDesktopServices::setUrlHandler("file", &browser, "open");
    operations.run(kCopyBookingLinkCommand, QStringLiteral("http://127.0.0.1:8787/book/ab"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://127.0.0.1:8787/book/ab");
    EXPECT_EQ(lastMessage(), "Ссылка на онлайн-запись скопирована");

    // Expected to open: an https address. Expected to be refused: a local file, a script, and an
    // http address that has no host.
    const std::pair<QString, bool> links[] = {{"https://crm.example/book/ab", true},
                                              {"file:///etc/passwd", false},
                                              {"javascript:alert(1)", false},
                                              {"http:///book", false}};
    for (const auto& [link, opens] : links) {
        // Emptied for each link, so the size below is 0 or 1 for that link alone.
        browser.opened.clear();
        operations.run(kOpenBookingLinkCommand, link);
        EXPECT_EQ(browser.opened.size(), opens ? 1 : 0) << link.toStdString();
    }
    // Handlers are registered for the whole process and `browser` is a local, so they are taken
    // off before it goes out of scope.
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
}

} // namespace

#include "booking_operations_test.moc"
