// The scripted server's own rules that the client's tests lean on: which reply a request gets, when
// held replies go out, and what is recorded.
#include "scripted_http_server.h"
#include "task_runner.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <gtest/gtest.h>
#include <memory>

namespace veldorn::testing {
namespace {

struct Answer {
    int status = 0;
    QByteArray body;
};

class ScriptedServerTest : public ::testing::Test {
protected:
    ScriptedHttpServer server;
    QNetworkAccessManager manager;

    QNetworkReply* send(const QByteArray& method, const QByteArray& target, const QByteArray& body = {}) {
        QNetworkRequest request(QUrl(server.url() + QString::fromUtf8(target)));
        request.setRawHeader("X-First", "1");
        request.setRawHeader("X-Second", "2");
        return manager.sendCustomRequest(request, method, body);
    }
    Answer answerOf(QNetworkReply* reply) {
        std::unique_ptr<QNetworkReply> owned(reply);
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }
    Answer fetch(const QByteArray& method, const QByteArray& target) {
        return answerOf(send(method, target));
    }
};

TEST_F(ScriptedServerTest, RouteRepliesThenStandingThenNextThenUnexpected) {
    server.expect("GET", "/a", 201, "first");
    server.expect("GET", "/a", 202, "second");
    server.serve("GET", "/b", {203, "standing"});
    server.expectNext({204, ""});
    server.expectNext({205, "any"});
    const struct {
        const char* method;
        const char* target;
        int status;
        const char* body;
    } steps[] = {
        {"GET", "/a?x=1", 201, "first"}, // the query is not part of the route
        {"POST", "/a", 204, ""},         // another method is another route
        {"GET", "/a", 202, "second"},
        {"GET", "/a", 205, "any"},
        {"GET", "/b", 203, "standing"},
        {"GET", "/b", 203, "standing"},
        {"GET", "/a", 599, R"({"message":"unexpected request"})"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.method) + ' ' + step.target);
        const Answer answer = fetch(step.method, step.target);
        EXPECT_EQ(answer.status, step.status);
        EXPECT_EQ(answer.body, QByteArray(step.body));
    }
    EXPECT_EQ(server.count("GET", "/a"), 4);
    EXPECT_EQ(server.count("GET", "/b"), 2);
}

TEST_F(ScriptedServerTest, HeldRepliesArePickedWhenTheyGoOut) {
    server.hold();
    QNetworkReply* reply = send("PUT", "/w", "body");
    ASSERT_TRUE(waitUntil([&] { return server.waiting() == 1; }));
    EXPECT_FALSE(reply->isFinished());
    server.expect("PUT", "/w", 200, "scripted late");
    server.release();
    const Answer answer = answerOf(reply);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "scripted late");
    EXPECT_EQ(server.waiting(), 0);
}

TEST_F(ScriptedServerTest, HoldUntilReleasesOnceEnoughRequestsArrived) {
    server.holdUntil(2);
    QNetworkReply* first = send("GET", "/one");
    ASSERT_TRUE(waitUntil([&] { return server.waiting() == 1; }));
    EXPECT_FALSE(first->isFinished());
    QNetworkReply* second = send("GET", "/two");
    EXPECT_EQ(answerOf(first).status, 599);
    EXPECT_EQ(answerOf(second).status, 599);
    // Released for good: the next request is answered at once.
    EXPECT_EQ(fetch("GET", "/three").status, 599);
}

TEST_F(ScriptedServerTest, KeptAliveConnectionsCarryRequestsUntilDroppedAsStale) {
    server.keepConnectionsAlive();
    EXPECT_EQ(fetch("GET", "/a").status, 599);
    EXPECT_EQ(fetch("GET", "/b").status, 599);
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(server.connectionOf(1), 1);

    // A plain manager takes the stale 408 as its answer; the request is not recorded.
    server.dropReusedConnections(ScriptedHttpServer::StaleClose::After408);
    EXPECT_EQ(fetch("GET", "/c").status, 408);
    EXPECT_EQ(server.turnedAway(), 1);
    EXPECT_EQ(server.count("GET", "/c"), 0);
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));

    EXPECT_EQ(fetch("GET", "/c").status, 599);
    EXPECT_EQ(server.connectionCount(), 2);
    server.closeIdleConnections(ScriptedHttpServer::StaleClose::Silently);
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
}

TEST_F(ScriptedServerTest, RecordsEachRequestAsSent) {
    (void)answerOf(send("POST", "/api/x%20y?q=1", R"({"a":1})"));
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest& request = server.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/x%20y?q=1");
    EXPECT_EQ(request.path, "/api/x%20y");
    EXPECT_EQ(request.body, R"({"a":1})");
    EXPECT_EQ(request.header("x-SECOND"), QByteArray("2"));
    EXPECT_FALSE(request.hasHeader("cookie"));
    EXPECT_EQ(request.headersAmong({"x-second", "x-first"}),
              (HeaderPairs{{"x-first", "1"}, {"x-second", "2"}}));
}

} // namespace
} // namespace veldorn::testing
