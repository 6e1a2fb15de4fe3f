/*
 * Runs a WorkspaceSession against a scripted loopback server and checks loading, saving, reloading
 * of side data and signing out. A test scripts the replies first, starts the action, waits for the
 * session or the server to reach a known state, and then looks at the session, its signals and the
 * requests received. The fixture answers the operations route with 404, so the saves here arrive
 * as a PUT of the whole document. Where a test needs a save in progress, it holds the server's
 * replies and releases them later.
 */
#include "workspace_fixture.h"

#include "api_exception.h"
#include "shown_line.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <veldorn/domain/snapshot.h>

#include <gtest/gtest.h>

using namespace veldorn;
using veldorn::testing::orderJson;
using veldorn::testing::OrderSpec;
using veldorn::testing::ScriptedHttpServer;
using veldorn::testing::start;
using veldorn::testing::waitUntil;
using veldorn::testing::workspaceBody;
using veldorn::testing::WorkspaceFixture;

namespace {

using WorkspaceSessionTest = WorkspaceFixture;

TEST_F(WorkspaceSessionTest, LoadShowsNewestFirstWithSideData) {
    loadWith(workspaceBody(threeOrders(), 4));
    EXPECT_EQ(session->version(), 4);
    EXPECT_EQ(session->board()->orders().size(), 3);
    // newestFirst() holds positions in orders(), not orders, hence the double indexing. The three
    // orders were created on 1, 5 and 3 March with numbers 3, 17 and 5, so by date they come as
    // 17, 5, 3.
    EXPECT_EQ(session->board()->orders()[session->board()->newestFirst()[0]].number, 17);
    EXPECT_EQ(session->board()->orders()[session->board()->newestFirst()[2]].number, 3);
    EXPECT_EQ(session->appointments().size(), 1u);
    EXPECT_FALSE(session->team().members.empty());
    EXPECT_EQ(session->organizationName(), "Veldorn");
    EXPECT_TRUE(session->error().isEmpty());
    // The side loads start only after the workspace has arrived.
    EXPECT_EQ(server.requests().first().path, "/api/v1/workspace");
}

// The shell shows the organisation's name on one line: a name of megabytes reaches it cut, and the
// whole name stays for what needs it (the profile dialog, printed documents).
TEST_F(WorkspaceSessionTest, ANameOfMegabytesReachesTheShellCut) {
    // The seed takes 22 bytes in UTF-8, and doubling it eighteen times gives 5,767,168 bytes, the
    // first size not below 4 MiB. The line break inside it lets the test see how the one-line form
    // treats breaks.
    std::string name = "Сервис\nПлюс ";
    while (name.size() < (4u << 20))
        name += name;
    // A distinct ending, so the comparison with the whole name would notice a lost tail.
    name += "Конец";
    loadWith(workspaceBody(threeOrders(), 4, false,
                           json::object{{"organizationProfile", json::object{{"name", name}}}}));
    const QString shown = session->shownOrganizationName();
    // The extra one is for the ellipsis, U+2026, that marks the cut.
    EXPECT_LE(shown.size(), kShownLineLength + 1);
    // The line break of the seed must show as a space.
    EXPECT_TRUE(shown.startsWith("Сервис Плюс Сервис Плюс"));
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_TRUE(session->organizationName().toStdString() == name); // no diff of megabytes on failure
}

TEST_F(WorkspaceSessionTest, FailedTeamLoadIsSilentAndEmpty) {
    // loadWith() would script both side loads as successful, so this test scripts the load step by
    // step.
    server.expect("GET", "/api/v1/workspace", 200, workspaceBody(threeOrders()));
    expectSideLoads(200, 500);
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    session->load();
    ASSERT_TRUE(waitUntil([&] { return !session->isLoading(); }));
    EXPECT_TRUE(session->hasWorkspace());
    EXPECT_EQ(session->appointments().size(), 1u);
    EXPECT_TRUE(session->team().members.empty());
    EXPECT_TRUE(session->error().isEmpty());
    // Silent means both channels stay unused: error() is empty and no actionMessage was emitted.
    EXPECT_EQ(messages.count(), 0);
}

// The mirror of the team case: the two side loads fail independently, so the team still arrives
// when the appointments answer 503.
TEST_F(WorkspaceSessionTest, FailedAppointmentLoadIsSilentAndEmpty) {
    server.expect("GET", "/api/v1/workspace", 200, workspaceBody(threeOrders()));
    expectSideLoads(503, 200);
    session->load();
    ASSERT_TRUE(waitUntil([&] { return !session->isLoading(); }));
    EXPECT_TRUE(session->hasWorkspace());
    EXPECT_TRUE(session->appointments().empty());
    EXPECT_FALSE(session->team().members.empty());
}

// A 401 is not treated as an ordinary failed load: it asks for sign-out and leaves error() empty.
// The side loads must not start either, which the count of team requests confirms.
TEST_F(WorkspaceSessionTest, UnauthorizedLoadGoesBackToSignInWithoutMessage) {
    server.expect("GET", "/api/v1/workspace", 401, R"({"error":"Сессия истекла"})");
    QSignalSpy signOut(session.get(), &WorkspaceSession::signOutRequested);
    session->load();
    ASSERT_TRUE(waitUntil([&] { return !session->isLoading(); }));
    EXPECT_EQ(signOut.count(), 1);
    EXPECT_TRUE(session->error().isEmpty());
    EXPECT_FALSE(session->hasWorkspace());
    EXPECT_EQ(server.count("GET", "/api/team"), 0);
}

TEST_F(WorkspaceSessionTest, FailedLoadShowsTheMessageAndKeepsOlderData) {
    server.expect("GET", "/api/v1/workspace", 500, R"({"message":"База недоступна"})");
    session->load();
    ASSERT_TRUE(waitUntil([&] { return !session->isLoading(); }));
    EXPECT_EQ(session->error(), "База недоступна");
    EXPECT_FALSE(session->hasWorkspace());

    // A load that succeeds must also clear the error left by the one before.
    loadWith(workspaceBody(threeOrders()));
    EXPECT_TRUE(session->error().isEmpty());
    // A 200 reply can fail as well. This body is valid JSON but is not accepted as a workspace,
    // and the board must keep its three orders instead of taking the reply's empty list.
    server.expect("GET", "/api/v1/workspace", 200, R"({"snapshot":{"orders":[]},"version":2})");
    session->load();
    ASSERT_TRUE(waitUntil([&] { return !session->isLoading(); }));
    EXPECT_EQ(session->error(), "Сервер вернул некорректные данные");
    EXPECT_EQ(session->board()->orders().size(), 3);
}

TEST_F(WorkspaceSessionTest, SecondSaveWhileOneRunsIsRefusedAtOnce) {
    loadWith(workspaceBody(threeOrders(), 4));
    // Holding the reply keeps the first save in progress for as long as the checks need. It has to
    // be set before the save starts.
    server.hold();
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    const json::object document(*session->board()->workspace().snapshot());
    const auto first = start(session->saveSnapshot(document, "Сохранено"));
    // Once the request is waiting at the server, the first save is certain to be under way, so the
    // second cannot overtake it.
    ASSERT_TRUE(waitUntil([&] { return server.waiting() == 1; }));
    EXPECT_TRUE(session->isSaving());
    EXPECT_FALSE(session->canChange());
    EXPECT_EQ(session->saveRefusal(), "Дождитесь окончания сохранения");
    // Ends with false while the first reply is still held, so it did not queue behind the first
    // save. The count of one PUT below shows that it sent nothing.
    EXPECT_FALSE(run(session->saveSnapshot(document, "второе")));
    server.release();
    ASSERT_TRUE(waitUntil([&] { return first.finished(); }));
    EXPECT_EQ(first.outcome().value, true);
    EXPECT_EQ(session->saveRefusal(), "");
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 1);
    EXPECT_EQ(session->version(), 5);
}

// The change runs away from the UI thread on the held document; what the server received is written
// as the records write numbers, and it is exactly what the session holds afterwards.
TEST_F(WorkspaceSessionTest, ChangeIsAppliedOffTheUiThreadAndTheSentTextIsHeldAfter) {
    // The rate of 1.5 is there to check how numbers are written: the text sent must say 1.5 and
    // not the equal 1.5E0.
    loadWith(workspaceBody(threeOrders(), 4, false, json::object{{"rate", 1.5}}));
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    QThread* changedOn = nullptr;
    // Capturing a local by reference works because run() returns only when the save has ended, and
    // changedOn is read after that.
    WorkspaceSession::SnapshotChange change = [&changedOn](const json::object& held) {
        changedOn = QThread::currentThread();
        return snapshot::withKey(held, "note", json::string("готово"));
    };
    EXPECT_TRUE(run(session->saveChange(std::move(change), "Сохранено")));
    EXPECT_NE(changedOn, nullptr);
    EXPECT_NE(changedOn, QCoreApplication::instance()->thread());

    const QByteArray sent = server.lastRequest().body;
    EXPECT_TRUE(sent.contains(R"("rate":1.5,)")) << sent.left(200).toStdString();
    EXPECT_FALSE(sent.contains("1.5E0"));
    // The request carries the version the change was based on, 4. The session moves to 5 only with
    // the server's reply.
    EXPECT_TRUE(sent.endsWith(R"(,"version":4})"));
    const auto held = session->board();
    EXPECT_EQ(held->workspace().version, 5);
    EXPECT_EQ(held->orders().size(), 3u);
    EXPECT_EQ(*held->workspace().snapshot(), sentSnapshot());
    EXPECT_EQ(held->workspace().snapshot()->at("note"), "готово");
}

// A held document that cannot take the change: its message, nothing sent, and the session can save
// again.
TEST_F(WorkspaceSessionTest, RefusedChangeShowsItsMessageAndSendsNothing) {
    loadWith(workspaceBody(threeOrders(), 4));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit SnapshotChange.
    WorkspaceSession::SnapshotChange change = [](const json::object&) -> json::object {
        throw ApiException(QStringLiteral("Сервер вернул некорректные данные"));
    };
    EXPECT_FALSE(run(session->saveChange(std::move(change), "Сохранено")));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), "Сервер вернул некорректные данные");
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 0);
    EXPECT_FALSE(session->isSaving());
    EXPECT_EQ(session->version(), 4);
}

TEST_F(WorkspaceSessionTest, SaveWhosePageEndedReturnsFalseAndShowsNothing) {
    loadWith(workspaceBody(threeOrders(), 4));
    server.hold();
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    // The document is copied out of the session before the save starts, as the session is
    // destroyed while the save is still waiting.
    const auto save =
        start(session->saveSnapshot(json::object(*session->board()->workspace().snapshot()), "x"));
    ASSERT_TRUE(waitUntil([&] { return server.waiting() == 1; }));
    // Destroys the session between the request and its reply. The client belongs to the fixture
    // and lives on, so the reply still has somewhere to arrive.
    session.reset();
    server.release();
    ASSERT_TRUE(waitUntil([&] { return save.finished(); }));
    // False although the server answered 200: with the session gone, nobody is left to take the
    // new version.
    EXPECT_EQ(save.outcome().value, false);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(WorkspaceSessionTest, SignOutCallsTheServerThenLeaves) {
    loadWith(workspaceBody(threeOrders()));
    // An error status is still an answer from the server, so the session leaves all the same.
    // Compare the unreachable server below, where it stays.
    server.expect("POST", "/api/v1/auth/sign-out", 500, "{}");
    QSignalSpy signOut(session.get(), &WorkspaceSession::signOutRequested);
    session->signOut();
    ASSERT_TRUE(waitUntil([&] { return signOut.count() == 1; }));
    EXPECT_EQ(server.count("POST", "/api/v1/auth/sign-out"), 1);
}

TEST_F(WorkspaceSessionTest, ReadOnlyWorkspaceRefusesSavesSilently) {
    // The third argument makes the workspace read-only.
    loadWith(workspaceBody(threeOrders(), 4, true));
    QSignalSpy messages(session.get(), &WorkspaceSession::actionMessage);
    EXPECT_FALSE(session->canChange());
    // The session itself stays silent; a caller that must say why has the reason.
    EXPECT_EQ(session->saveRefusal(), "Изменения недоступны: данные открыты только для чтения");
    EXPECT_FALSE(run(session->saveSnapshot(json::object(*session->board()->workspace().snapshot()), "x")));
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 0);
    EXPECT_EQ(messages.count(), 0);
}

TEST_F(WorkspaceSessionTest, SignOutWithoutAClientStillLeaves) {
    // A separate session that never had setApi() called, unlike the fixture's own. Sign-out must
    // still be signalled, and no request may reach the server.
    WorkspaceSession lone;
    QSignalSpy signOut(&lone, &WorkspaceSession::signOutRequested);
    lone.signOut();
    ASSERT_TRUE(waitUntil([&] { return signOut.count() == 1; }));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(WorkspaceSessionTest, UnreachableServerOnSignOutKeepsThePage) {
    loadWith(workspaceBody(threeOrders()));
    CrmApi unreachable(QStringLiteral("http://127.0.0.1:1"));
    session->setApi(&unreachable);
    QSignalSpy signOut(session.get(), &WorkspaceSession::signOutRequested);
    session->signOut();
    // A signal that must not come cannot be waited for, so the test lets the event loop run for a
    // fixed 300 ms and then checks that nothing was emitted.
    QTest::qWait(300);
    EXPECT_EQ(signOut.count(), 0);
    EXPECT_TRUE(session->hasWorkspace());
}

TEST_F(WorkspaceSessionTest, SideRecordsReloadWholeAndKeepTheirValueOnFailure) {
    loadWith(workspaceBody(threeOrders()));
    QSignalSpy team(session.get(), &WorkspaceSession::teamChanged);
    server.expect("GET", "/api/team", 200, R"({"members":[{"id":"m1"}],"locations":[]})");
    // The call is qualified because the fixture's own run(), made for bool tasks, hides the free
    // function. Having a value means only that the coroutine ran to its end: the reload answered
    // with 500 below has one too.
    ASSERT_TRUE(veldorn::testing::run(session->reloadTeam()).value.has_value());
    EXPECT_EQ(team.count(), 1);
    EXPECT_EQ(session->team().members.size(), 1u);

    server.expect("GET", "/api/appointments", 500, "{}");
    ASSERT_TRUE(veldorn::testing::run(session->reloadAppointments()).value.has_value());
    EXPECT_EQ(session->appointments().size(), 1u); // the list from the load stays
}

} // namespace
