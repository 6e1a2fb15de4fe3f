// The team and online-booking operations against a real veldorn-server started by the test: invite a
// member (the e-mail lands in the server's outbox), create and edit a branch, open booking, book a slot
// on the public page as a visitor's browser does, see it in the section, change its status, and edit the
// settings again with the public page following them.
#include "auth_page_state.h"
#include "booking_operations.h"
#include "booking_section.h"
#include "crm_api.h"
#include "section_overview.h"
#include "task_runner.h"
#include "team_operations.h"
#include "team_section.h"
#include "workspace_session.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <functional>
#include <gtest/gtest.h>

using namespace veldorn;
using veldorn::testing::waitUntil;

namespace {

// A visitor's browser: keeps the page's cookie and posts the form as the page does.
class Browser {
public:
    // `status` is 0 when the reply has no HTTP status, for instance when the connection failed.
    struct Page {
        int status = 0;
        QString body;
    };
    Page get(const QString& url) { return finish(m_network.get(QNetworkRequest(QUrl(url)))); }
    // The fields go in the request body. The network manager keeps cookies between requests, so a
    // post must come from the same Browser that fetched the page.
    Page post(const QString& url, const QUrlQuery& form) {
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        return finish(m_network.post(request, form.query(QUrl::FullyEncoded).toUtf8()));
    }

private:
    Page finish(QNetworkReply* reply) {
        // EXPECT, because gtest's ASSERT macros return without a value and can't be used in a
        // function that returns a Page.
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        Page page{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  QString::fromUtf8(reply->readAll())};
        // The network manager doesn't delete its replies by itself, so each is released here once
        // its status and body have been read.
        reply->deleteLater();
        return page;
    }
    QNetworkAccessManager m_network;
};

// The first group of the first match; an empty string when nothing matches.
QString capture(const QString& text, const QString& pattern) {
    return QRegularExpression(pattern).match(text).captured(1);
}

// Starts a server process of its own for each test, on a free local port and with an empty data
// folder. The folder is declared before the process, so it is removed after the process object is
// gone.
class TeamAndBookingOnRealServer : public ::testing::Test {
protected:
    QTemporaryDir dataDir;
    QProcess server;
    QString url;

    void SetUp() override {
        ASSERT_TRUE(dataDir.isValid());
        quint16 port = 0;
        {
            QTcpServer probe;
            // Port 0 lets the system choose a free port. The probe closes at the end of this
            // block, which it must, or the server couldn't listen on the same port.
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        url = QStringLiteral("http://127.0.0.1:%1").arg(port);
        // The server's error output goes to the test's own, where it can be read beside a failure.
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral(VELDORN_SERVER_EXE), {QStringLiteral("serve"), QStringLiteral("--listen"),
                                                          QStringLiteral("127.0.0.1:%1").arg(port),
                                                          QStringLiteral("--data-dir"), dataDir.path()});
        ASSERT_TRUE(server.waitForStarted(10000));
        // A started process isn't listening yet, so this tries to connect until one attempt
        // succeeds, with a new socket and up to 100 ms for each.
        ASSERT_TRUE(waitUntil(
            [&] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, port);
                return socket.waitForConnected(100);
            },
            20000));
    }

    void TearDown() override {
        // Asks the server to stop and gives it ten seconds before killing it, so a hung server
        // can't hold up the test run.
        server.terminate();
        if (!server.waitForFinished(10000))
            server.kill();
    }

    // The outbox holds a message to `address`.
    bool mailed(const QString& address) {
        // Lists the folder anew on each call, so the function can be polled while mail is still
        // being written.
        QDirIterator files(dataDir.filePath(QStringLiteral("outbox")), {QStringLiteral("*.eml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            // Looks for the address anywhere in the raw file, in the headers or the body.
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(address.toUtf8()))
                return true;
        }
        return false;
    }

    static bool run(QCoro::Task<bool> task) {
        const auto outcome = veldorn::testing::run(std::move(task));
        // A task that ends without a value is recorded as a failure and read as false, so callers
        // can treat the result as a plain bool.
        EXPECT_TRUE(outcome.value.has_value());
        return outcome.value.value_or(false);
    }
};

// One long story in which later steps use what earlier ones left on the server, so their order
// matters. The client objects hold plain pointers to `api` and `session`, which are declared
// before their users and therefore outlive them.
TEST_F(TeamAndBookingOnRealServer, InviteBranchBookChangeStatusAndFollowSettings) {
    CrmApi api(url);
    AuthPageState auth;
    auth.setApi(&api);
    // Connected before submit(), so the signal can't be missed.
    QSignalSpy signedIn(&auth, &AuthPageState::signedIn);
    auth.setMode(AuthPageState::Registration);
    auth.setName(QStringLiteral("Анна Смирнова"));
    auth.setEmail(QStringLiteral("anna@service.test"));
    auth.setPassword(QStringLiteral("пароль-надёжный"));
    auth.setRepeatPassword(QStringLiteral("пароль-надёжный"));
    auth.submit();
    // Waits for either outcome; a refused registration then fails at once with its error text
    // instead of running into the timeout.
    ASSERT_TRUE(waitUntil([&] { return signedIn.count() == 1 || !auth.error().isEmpty(); }));
    ASSERT_EQ(signedIn.count(), 1) << auth.error().toStdString();

    WorkspaceSession session;
    session.setApi(&api);
    QSignalSpy messages(&session, &WorkspaceSession::actionMessage);
    const auto lastMessage = [&] {
        return messages.isEmpty() ? QString() : messages.last().at(0).toString();
    };
    session.load();
    // load() returns before the document has arrived, so the test waits for loading to end before
    // it looks at the session.
    ASSERT_TRUE(waitUntil([&] { return !session.isLoading(); }));
    ASSERT_TRUE(session.hasWorkspace()) << session.error().toStdString();
    // Asserted here because the address is dereferenced further down, for the visitor's page.
    ASSERT_TRUE(session.team().bookingUrl.has_value());
    TeamOperations team;
    team.setSession(&session);
    BookingOperations booking;
    booking.setSession(&session);

    // Invite: the record lists the invitation and the server's outbox has the e-mail.
    team.run(kInviteCommand, {});
    ASSERT_NE(team.inviteForm(), nullptr);
    // Typed with spaces around it; the invitation below must hold the trimmed address.
    team.inviteForm()->setEmail(QStringLiteral("  oleg@service.test "));
    // Index 2 is the technician role, as the stored invitation confirms.
    team.inviteForm()->setRoleIndex(2);
    ASSERT_TRUE(team.inviteForm()->validate());
    ASSERT_TRUE(run(team.submitInvite())) << lastMessage().toStdString();
    EXPECT_EQ(lastMessage(), "Приглашение отправлено");
    ASSERT_EQ(session.team().invitations.size(), 1u);
    EXPECT_EQ(session.team().invitations[0].email, "oleg@service.test");
    EXPECT_EQ(session.team().invitations[0].role, "technician");
    // Polled rather than checked once, so the mail may reach the outbox after the reply to the
    // invitation.
    EXPECT_TRUE(waitUntil([&] { return mailed(QStringLiteral("oleg@service.test")); }, 20000));

    // A branch created, then edited.
    team.run(kAddBranchCommand, {});
    team.locationForm()->setTexts(QStringLiteral("Центр"), QStringLiteral("Ленина, 1"), {},
                                  QStringLiteral("10-19"));
    ASSERT_TRUE(run(team.submitLocation())) << lastMessage().toStdString();
    EXPECT_EQ(lastMessage(), "Филиал создан");
    // Found by name, since the list may hold other branches; -1 means that it never arrived. The
    // edit command takes this row number.
    int branch = -1;
    for (std::size_t i = 0; i < session.team().branches.size(); ++i)
        if (session.team().branches[i].name == "Центр")
            branch = static_cast<int>(i);
    ASSERT_GE(branch, 0);
    team.run(kEditBranchCommand, branch);
    ASSERT_NE(team.locationForm(), nullptr);
    team.locationForm()->setTexts(QStringLiteral("Центр"), QStringLiteral("Ленина, 2"), {},
                                  QStringLiteral("10-19"));
    ASSERT_TRUE(run(team.submitLocation())) << lastMessage().toStdString();
    EXPECT_EQ(lastMessage(), "Филиал обновлён");
    // The same row is read after the edit, so the branch must have been changed in place and not
    // added a second time.
    EXPECT_EQ(session.team().branches[static_cast<std::size_t>(branch)].address, "Ленина, 2");

    // Booking opened every day round the clock, two days ahead.
    const auto editSettings = [&](const std::function<void(BookingSettingsDialogState&)>& edit) {
        // Opens a new form each time, so the second use starts from the settings the first one
        // saved. A failed ASSERT in here ends the lambda, not the whole test.
        booking.run(kBookingSettingsCommand, {});
        ASSERT_NE(booking.settingsForm(), nullptr) << lastMessage().toStdString();
        edit(*booking.settingsForm());
        ASSERT_TRUE(booking.settingsForm()->save());
        ASSERT_TRUE(run(booking.submitSettings())) << lastMessage().toStdString();
        EXPECT_EQ(lastMessage(), "Настройки онлайн-записи сохранены");
    };
    editSettings([](BookingSettingsDialogState& form) {
        // Set by name through the meta-object system; a misspelt name would compile and merely add
        // a dynamic property to the form.
        form.setProperty("enabled", true);
        form.setTexts(QStringLiteral("Мастерская на Ленина"), {}, {}, {});
        form.setHorizon(QStringLiteral("2"));
        for (int i = 0; i < form.dayCount(); ++i) {
            BookingDayRow* day = form.day(i);
            day->setEnabled(true);
            // From 00:00 to 24:00 on every day, so there is a free slot at whatever hour the test
            // runs.
            day->setStart(QStringLiteral("00:00"));
            day->setEnd(QStringLiteral("24:00"));
        }
    });

    // A visitor books the first free slot as the page's form posts it.
    const QString pageUrl = QString::fromStdString(*session.team().bookingUrl);
    Browser visitor;
    const Browser::Page page = visitor.get(pageUrl);
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains(QStringLiteral("Мастерская на Ленина")));
    // Token, date, time and service are all read from the page, each by its first match, which
    // makes this the first slot on offer. A field that isn't found would be posted empty.
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("formToken"),
                      capture(page.body, R"re(name="formToken" value="([^"]+)")re"));
    form.addQueryItem(QStringLiteral("date"), capture(page.body, R"re(name="date" value="([^"]+)")re"));
    form.addQueryItem(QStringLiteral("time"), capture(page.body, R"re(name="time" value="([^"]+)")re"));
    form.addQueryItem(QStringLiteral("service"), capture(page.body, R"re(<option value="([^"]+)")re"));
    form.addQueryItem(QStringLiteral("name"), QStringLiteral("Ульяна"));
    form.addQueryItem(QStringLiteral("phone"), QStringLiteral("+7 900 111-22-33"));
    form.addQueryItem(QStringLiteral("comment"), QString());
    const Browser::Page booked = visitor.post(pageUrl, form);
    // 201 means that the booking was created; on any other status the page's text is printed to
    // show the reason.
    ASSERT_EQ(booked.status, 201) << booked.body.toStdString();

    // The section shows it, unread.
    ASSERT_TRUE(veldorn::testing::run(session.reloadAppointments()).value.has_value());
    SectionOverview section = buildSection(session, Section::Booking).overview;
    ASSERT_EQ(section.rows.size(), 1u);
    EXPECT_EQ(section.rows[0].title, "Ульяна");
    EXPECT_EQ(section.metrics[1].value, "1");

    // Its status changed: the server keeps it, read.
    booking.run(kChangeAppointmentCommand, 0);
    ASSERT_NE(booking.statusForm(), nullptr);
    booking.statusForm()->setStatusIndex(1);
    ASSERT_TRUE(run(booking.submitStatus())) << lastMessage().toStdString();
    EXPECT_EQ(lastMessage(), "Статус онлайн-записи обновлён");
    // Fetched again so that the checks below read the server's copy, not what the client wrote
    // into its own list after the change.
    ASSERT_TRUE(veldorn::testing::run(session.reloadAppointments()).value.has_value());
    ASSERT_EQ(session.appointments().size(), 1u);
    EXPECT_EQ(session.appointments()[0].status, "confirmed");
    EXPECT_EQ(session.appointments()[0].isRead, true);

    // New settings: another title, and times the client accepts but no clock has, which close every day.
    editSettings([](BookingSettingsDialogState& form) {
        form.setTexts(QStringLiteral("Сервис у дома"), {}, {}, {});
        for (int i = 0; i < form.dayCount(); ++i)
            form.day(i)->setStart(QStringLiteral("25:99"));
    });
    const Browser::Page followed = visitor.get(pageUrl);
    ASSERT_EQ(followed.status, 200);
    EXPECT_TRUE(followed.body.contains(QStringLiteral("Сервис у дома")));
    // Without a free slot the page has no "time" field, the one the visitor's first booking was
    // read from.
    EXPECT_FALSE(followed.body.contains(QStringLiteral("name=\"time\"")));
}

} // namespace
