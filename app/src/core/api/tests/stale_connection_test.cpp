// Requests that a server dropped on a stale kept-alive connection, or answered with 408, never
// reached its handler: the client sends them once more on a fresh connection, and only once.
#include "api_test_support.h"

#include <memory>

namespace veldorn::testing {
namespace {

using StaleClose = ScriptedHttpServer::StaleClose;

std::shared_ptr<const json::object> document() {
    auto snapshot = std::make_shared<json::object>();
    (*snapshot)["orders"] = json::array();
    return snapshot;
}

TEST(StaleConnection, LoadAndSaveOnAConnectionTheServerGaveUpGoOutOnceMoreOnANewOne) {
    enum class When { OnArrival, WhileIdle };
    const struct {
        const char* name;
        StaleClose how;
        When when;
    } cases[] = {
        {"408 and close when the next request arrives", StaleClose::After408, When::OnArrival},
        {"silent close when the next request arrives", StaleClose::Silently, When::OnArrival},
        {"unsolicited 408 and close while idle", StaleClose::After408, When::WhileIdle},
        {"silent close while idle", StaleClose::Silently, When::WhileIdle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer server;
        server.keepConnectionsAlive();
        server.serve("GET", "/api/team", {200, "{}"});
        server.serve("GET", "/api/v1/workspace", {200, validWorkspaceAnswer()});
        server.serve("PUT", "/api/v1/workspace", {200, R"({"version":4})"});
        CrmApi api(server.url());
        // A call leaves a kept-alive connection behind; the server then gives it up and the next
        // call must still reach the handler exactly once, on one new connection.
        const auto staleBefore = [&] {
            ASSERT_FALSE(run(api.loadTeam()).error);
            ASSERT_EQ(server.openConnections(), 1);
            if (c.when == When::OnArrival) {
                server.dropReusedConnections(c.how);
                return;
            }
            server.closeIdleConnections(c.how);
            ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
        };
        const auto expectOneNewConnection = [&](int connectionsBefore, int turnedAwayBefore) {
            EXPECT_EQ(server.connectionCount(), connectionsBefore + 1);
            EXPECT_EQ(server.turnedAway() - turnedAwayBefore, c.when == When::OnArrival ? 1 : 0);
            EXPECT_EQ(server.connectionOf(int(server.requests().size()) - 1), connectionsBefore + 1);
        };

        staleBefore();
        int connections = server.connectionCount();
        int turnedAway = server.turnedAway();
        const auto load = run(api.loadWorkspace());
        ASSERT_TRUE(load.value.has_value()) << describe(load);
        expectOneNewConnection(connections, turnedAway);
        EXPECT_EQ(server.count("GET", "/api/v1/workspace"), 1);

        staleBefore();
        connections = server.connectionCount();
        turnedAway = server.turnedAway();
        const auto save = run(api.saveWorkspace(document(), 3));
        ASSERT_TRUE(save.value.has_value()) << describe(save);
        EXPECT_EQ(*save.value, 4);
        expectOneNewConnection(connections, turnedAway);
        // The server's handler saw the save once.
        EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 1);
    }
}

TEST_F(CrmApiTest, A408IsSentAgainAtMostOnce) {
    const struct {
        const char* name;
        int timeouts;
        bool succeeds;
    } cases[] = {
        {"one 408 on a fresh connection", 1, true},
        {"408 twice in a row", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = server.requests().size();
        for (int i = 0; i < c.timeouts; ++i)
            server.expect("PUT", "/api/v1/workspace", 408, "");
        server.expect("PUT", "/api/v1/workspace", 200, R"({"version":9})");
        const auto outcome = run(api.saveWorkspace(document(), 8));
        EXPECT_EQ(server.requests().size() - before, 2);
        if (c.succeeds) {
            ASSERT_TRUE(outcome.value.has_value()) << describe(outcome);
            EXPECT_EQ(*outcome.value, 9);
        } else {
            expectApiFailure(outcome, QStringLiteral("Не удалось сохранить изменения"), 408);
            // Left for the next save: the client gave up after one more try.
            ASSERT_TRUE(run(api.saveWorkspace(document(), 8)).value.has_value());
        }
    }
}

TEST(StaleConnection, A408ForTheRequestSentAgainIsReportedAsAFailure) {
    ScriptedHttpServer server;
    server.keepConnectionsAlive();
    server.serve("GET", "/api/team", {200, "{}"});
    CrmApi api(server.url());
    ASSERT_FALSE(run(api.loadTeam()).error);
    server.dropReusedConnections(StaleClose::After408);
    server.expect("GET", "/api/team", 408, R"({"message":"Слишком долго"})");
    expectApiFailure(run(api.loadTeam()), QStringLiteral("Слишком долго"), 408);
    EXPECT_EQ(server.turnedAway(), 1);
    EXPECT_EQ(server.count("GET", "/api/team"), 2);
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST(StaleConnection, ConnectionsClosedOnEveryTryAreNotTriedForever) {
    ApiTestServer server;
    server.dropEveryConnection();
    CrmApi api(server.url());
    const auto outcome = run(api.saveWorkspace(document(), 1));
    EXPECT_TRUE(outcome.failure<TransportError>().has_value()) << describe(outcome);
    // Qt resends a request whose connection closed unanswered once by itself; the client adds one
    // round on a new manager.
    EXPECT_GE(server.connectionCount(), 2);
    EXPECT_LE(server.connectionCount(), 4);
}

// Qt sees the close after a cut body either as an error or as the body's end, depending on when
// the close arrives; each form is sent several times so both ways are met.
TEST_F(CrmApiTest, AnAnswerCutShortIsAFailureAndIsNotSentAgain) {
    const QByteArray body = R"({"version":5,"padding":"long enough to be cut in half"})";
    ScriptedReply half;
    half.body = body;
    half.ending = ScriptedReply::Ending::CutBody;
    ScriptedReply oneByteShort;
    oneByteShort.body = body;
    oneByteShort.statedLength = body.size() + 1;
    for (const auto& [name, cut] :
         {std::pair{"half the body", half}, std::pair{"one byte short", oneByteShort}}) {
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(::testing::Message() << name << ", round " << round);
            const int sentBefore = server.count("PUT", "/api/v1/workspace");
            server.expect("PUT", "/api/v1/workspace", cut);
            const auto outcome = run(api.saveWorkspace(document(), 4));
            const std::optional<TransportError> failure = outcome.failure<TransportError>();
            ASSERT_TRUE(failure.has_value()) << describe(outcome);
            EXPECT_EQ(failure->description(), QStringLiteral("Ошибка связи с сервером. Попробуйте ещё раз."));
            EXPECT_EQ(server.count("PUT", "/api/v1/workspace") - sentBefore, 1);
        }
    }
}

// A compressed answer is judged after Qt has unpacked it: its announced length is the packed one.
TEST_F(CrmApiTest, ACompressedAnswerIsReadWhole) {
    static const char packed[] = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\xca\x4d\xcd\x4d\x4a"
                                 "\x2d\x2a\x56\xb2\x8a\x8e\xd5\x51\xca\xcb\x2f\x49\x55\xb2\x52\x4a\xaf"
                                 "\xca\x2c\x50\xaa\x05\x00\xaf\x64\x32\x63\x1c\x00\x00\x00";
    ScriptedReply answer;
    answer.body = QByteArray(packed, sizeof packed - 1);
    answer.headers.emplace_back("Content-Encoding", "gzip");
    server.expectNext(answer);
    const auto outcome = run(api.loadTeam());
    ASSERT_TRUE(outcome.value.has_value()) << describe(outcome);
    EXPECT_EQ(serializeJson(*outcome.value), R"({"members":[],"note":"gzip"})");
    // The client sets no Accept-Encoding: Qt offers gzip by itself, which is what has the server
    // send its workspace loads compressed.
    ASSERT_FALSE(server.requests().isEmpty());
    const auto acceptEncoding = server.requests().constLast().header("Accept-Encoding");
    ASSERT_TRUE(acceptEncoding.has_value());
    EXPECT_TRUE(acceptEncoding->contains("gzip")) << acceptEncoding->toStdString();
}

TEST(StaleConnection, SendingAgainLeavesOtherRequestsInFlightAlone) {
    ScriptedHttpServer server;
    server.keepConnectionsAlive();
    server.serve("GET", "/api/team", {200, R"({"members":[]})"});
    server.serve("GET", "/api/appointments", {200, R"({"appointments":[]})"});
    CrmApi api(server.url());
    // Two kept-alive connections, both idle.
    const auto [team, appointments] = runBoth(api.loadTeam(), api.loadAppointments());
    ASSERT_FALSE(team.error || appointments.error);
    ASSERT_EQ(server.connectionCount(), 2);

    // Whichever call arrives first is turned away and sent again while the other is held in flight.
    server.hold();
    server.dropReusedConnections(StaleClose::After408);
    auto first = start(api.loadTeam());
    auto second = start(api.loadAppointments());
    ASSERT_TRUE(waitUntil([&] { return server.waiting() == 2; }));
    server.release();
    ASSERT_TRUE(waitUntil([&] { return first.finished() && second.finished(); }));
    EXPECT_FALSE(first.outcome().error) << describe(first.outcome());
    EXPECT_FALSE(second.outcome().error) << describe(second.outcome());
    EXPECT_EQ(server.turnedAway(), 1);
    EXPECT_EQ(server.connectionCount(), 3);
}

} // namespace
} // namespace veldorn::testing
