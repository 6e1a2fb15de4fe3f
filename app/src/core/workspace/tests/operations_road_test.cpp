// The everyday save as record operations: one operation id per press, kept through resends and
// conflicts; catch-up from the change feed; the poller.
#include "change_facts.h"
#include "save_conflict.h"
#include "workspace_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <veldorn/domain/snapshot.h>

#include <gtest/gtest.h>

using namespace veldorn;
using veldorn::testing::orderJson;
using veldorn::testing::ScriptedHttpServer;
using veldorn::testing::waitUntil;
using veldorn::testing::workspaceBody;
using veldorn::testing::WorkspaceFixture;

namespace {

class OperationsRoadTest : public WorkspaceFixture {
protected:
    std::unique_ptr<QSignalSpy> messages;

    void SetUp() override {
        WorkspaceFixture::SetUp();
        useOperationsRoad();
        loadWith(workspaceBody(threeOrders(), 4, false, json::object{{"note", "x"}}));
        messages = std::make_unique<QSignalSpy>(session.get(), &WorkspaceSession::actionMessage);
    }

    QString lastMessage() const { return messages->isEmpty() ? QString() : messages->last().at(0).toString(); }

    static std::string idOf(std::size_t position) {
        return std::string(threeOrders()[position].as_object().at("id").as_string());
    }

    // A change that sets the device of the order with `id`, relying on its device being `expected`.
    static WorkspaceSession::SnapshotChange setDevice(std::string id, std::string expected, std::string device) {
        return [=](const json::object& held) {
            json::object order(*change_facts::findById(held, "orders", id), json::storage_ptr());
            if (order.at("device") != json::value(expected))
                throw SaveConflict(QStringLiteral("Заказ тем временем изменил другой сотрудник"));
            order["device"] = device;
            return snapshot::withKey(held, "orders", snapshot::replaceById(held, "orders", order));
        };
    }
};

// Only the changed record travels, with what it was; the session then holds the server's version
// of the change's own document.
TEST_F(OperationsRoadTest, AnEditSendsOneReplaceAndHoldsTheAnsweredVersion) {
    const std::string device(threeOrders()[1].as_object().at("device").as_string());
    server.expect("POST", kOperationsPath, 200, R"({"version":5,"applied":true,"numbers":{}})");
    ASSERT_TRUE(run(session->saveChange(setDevice(idOf(1), device, "Galaxy"), "Заказ обновлён")));
    const json::object sent = sentOperations().last();
    EXPECT_EQ(sent.at("operationId").as_string().size(), 36u);
    const json::array& changes = sent.at("changes").as_array();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].at("action"), "replace");
    EXPECT_EQ(changes[0].at("id"), json::value(idOf(1)));
    EXPECT_EQ(changes[0].at("expect"), threeOrders()[1]);
    EXPECT_EQ(changes[0].at("record").at("device"), "Galaxy");
    EXPECT_EQ(session->version(), 5);
    EXPECT_EQ(heldCount("orders", "device", "Galaxy"), 1);
    EXPECT_EQ(lastMessage(), "Заказ обновлён");
    EXPECT_EQ(server.count("GET", kChangesPath), 0); // nothing landed in between: no catch-up
}

// The connection drops after the server applied the operation: the save fails and is pressed again
// under the same id; the server answers that it applied it before, and the session catches up.
TEST_F(OperationsRoadTest, ALostAnswerIsResentUnderTheSameIdAndStoredOnce) {
    const std::string device(threeOrders()[1].as_object().at("device").as_string());
    ScriptedHttpServer::Reply dropped;
    dropped.ending = ScriptedHttpServer::Reply::Ending::CloseWithoutAnswer;
    // The client sends a request once more on a new connection when one closes unanswered: that
    // sending is dropped too.
    server.expect("POST", kOperationsPath, dropped);
    server.expect("POST", kOperationsPath, dropped);
    const QString id = WorkspaceSession::newOperationId();
    EXPECT_FALSE(run(session->saveChange(setDevice(idOf(1), device, "Galaxy"), "Заказ обновлён", id)));
    EXPECT_EQ(session->version(), 4);
    const int failedSendings = static_cast<int>(sentOperations().size());
    ASSERT_GE(failedSendings, 1);

    const json::object first = sentOperations().first();
    server.expect("POST", kOperationsPath, 200, R"({"version":5,"applied":false,"numbers":{}})");
    server.expect("GET", kChangesPath, 200, jsonText({{"version", 5}, {"changes", feedOf(first, 5)}}));
    ASSERT_TRUE(run(session->saveChange(setDevice(idOf(1), device, "Galaxy"), "Заказ обновлён", id)));
    ASSERT_EQ(sentOperations().size(), failedSendings + 1);
    for (const json::object& sent : sentOperations())
        EXPECT_EQ(sent.at("operationId"), json::value(id.toStdString()));
    EXPECT_EQ(session->version(), 5);
    EXPECT_EQ(heldCount("orders", "device", "Galaxy"), 1);
    EXPECT_EQ(lastMessage(), "Заказ обновлён");
}

// The answer was lost and the poller brought the operation back from the feed before the user
// pressed save again in the dialog that came back: that press is the same save, already done, and
// not "someone else changed it" (the feed shows the record as the save itself changed it). An
// operation of another id on the same record still refuses.
TEST_F(OperationsRoadTest, AnOperationTheFeedShowsAppliedCompletesItsPendingSave) {
    const struct {
        const char* name;
        bool sameId;
        bool saved;
    } cases[] = {{"its own operation", true, true}, {"another desk's operation", false, false}};
    std::int64_t version = 4;
    std::string current(threeOrders()[1].as_object().at("device").as_string());
    for (const auto& c : cases) {
        ScriptedHttpServer::Reply dropped;
        dropped.ending = ScriptedHttpServer::Reply::Ending::CloseWithoutAnswer;
        server.expect("POST", kOperationsPath, dropped);
        server.expect("POST", kOperationsPath, dropped);
        const QString id = WorkspaceSession::newOperationId();
        const std::string typed = "Galaxy " + std::string(c.name);
        EXPECT_FALSE(run(session->saveChange(setDevice(idOf(1), current, typed), "Заказ обновлён", id))) << c.name;
        const int sendings = static_cast<int>(sentOperations().size());
        json::object applied = sentOperations().last();
        if (!c.sameId)
            applied["operationId"] = WorkspaceSession::newOperationId().toStdString();
        json::array feed = feedOf(applied, ++version);
        for (json::value& entry : feed)
            entry.as_object()["operationId"] = applied.at("operationId");
        server.expect("GET", kChangesPath, 200, jsonText({{"version", version}, {"changes", feed}}));
        ASSERT_TRUE(veldorn::testing::run(session->catchUp()).value.has_value()) << c.name;
        ASSERT_EQ(session->version(), version) << c.name;

        // The dialog came back with what was typed, relying on the record as it first opened.
        EXPECT_EQ(run(session->saveChange(setDevice(idOf(1), current, typed), "Заказ обновлён", id)), c.saved)
            << c.name;
        EXPECT_EQ(sentOperations().size(), sendings) << c.name; // nothing sent again
        EXPECT_EQ(heldCount("orders", "device", json::value(std::string_view(typed))), 1) << c.name;
        // Done, it says what the save itself says once saved.
        EXPECT_EQ(lastMessage(), c.saved ? QStringLiteral("Заказ обновлён")
                                         : QStringLiteral("Заказ тем временем изменил другой сотрудник"))
            << c.name;
        current = typed;
        EXPECT_FALSE(session->isSaving()) << c.name;
    }
}

// A fact did not hold on the server: the session catches up, applies the same change to the newer
// document and sends it under the same id, now relying on the newer record.
TEST_F(OperationsRoadTest, AConflictIsDerivedAgainOnTheNewerDocumentUnderTheSameId) {
    json::object other = threeOrders()[0].as_object();
    other["status"] = "ready";
    server.expect("POST", kOperationsPath, 409,
                  R"({"error":"Данные уже изменил другой пользователь. Обновите данные и повторите изменение.","version":5})");
    json::array feed{json::object{{"version", 5}, {"collection", "orders"}, {"action", "replace"},
                                  {"id", idOf(0)}, {"record", other}}};
    server.expect("GET", kChangesPath, 200, jsonText({{"version", 5}, {"changes", feed}}));
    server.expect("POST", kOperationsPath, 200, R"({"version":6,"applied":true,"numbers":{}})");
    const std::string device(threeOrders()[1].as_object().at("device").as_string());
    ASSERT_TRUE(run(session->saveChange(setDevice(idOf(1), device, "Galaxy"), "Заказ обновлён")));
    const QList<json::object> sent = sentOperations();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].at("operationId"), sent[1].at("operationId"));
    EXPECT_EQ(session->version(), 6);
    EXPECT_EQ(heldCount("orders", "status", "ready"), 1); // theirs
    EXPECT_EQ(heldCount("orders", "device", "Galaxy"), 1); // ours
    EXPECT_EQ(lastMessage(), "Заказ обновлён");
}

// The newer record breaks what the change relies on: nothing more is sent, the conflict's message is
// shown and the session holds the newer document.
TEST_F(OperationsRoadTest, AConflictTheChangeFindsOnTheNewerDocumentStopsTheSave) {
    json::object other = threeOrders()[1].as_object();
    other["device"] = "Nokia";
    server.expect("POST", kOperationsPath, 409, R"({"error":"Данные уже изменил другой пользователь.","version":5})");
    json::array feed{json::object{{"version", 5}, {"collection", "orders"}, {"action", "replace"},
                                  {"id", idOf(1)}, {"record", other}}};
    server.expect("GET", kChangesPath, 200, jsonText({{"version", 5}, {"changes", feed}}));
    const std::string device(threeOrders()[1].as_object().at("device").as_string());
    EXPECT_FALSE(run(session->saveChange(setDevice(idOf(1), device, "Galaxy"), "Заказ обновлён")));
    EXPECT_EQ(sentOperations().size(), 1);
    EXPECT_EQ(lastMessage(), "Заказ тем временем изменил другой сотрудник");
    EXPECT_EQ(session->version(), 5);
    EXPECT_EQ(heldCount("orders", "device", "Nokia"), 1);
    EXPECT_FALSE(session->isSaving());
}

// Three sendings at most, then the server's message.
TEST_F(OperationsRoadTest, ThreeConflictsInARowEndWithTheServersMessage) {
    const QByteArray conflict = R"({"error":"Данные уже изменил другой пользователь. Обновите данные и повторите изменение.","version":4})";
    for (int i = 0; i < 3; ++i)
        server.expect("POST", kOperationsPath, 409, conflict);
    for (int i = 0; i < 2; ++i)
        server.expect("GET", kChangesPath, 200, R"({"version":4,"changes":[]})");
    const std::string device(threeOrders()[1].as_object().at("device").as_string());
    EXPECT_FALSE(run(session->saveChange(setDevice(idOf(1), device, "Galaxy"), "Заказ обновлён")));
    EXPECT_EQ(sentOperations().size(), 3);
    EXPECT_EQ(lastMessage(), "Данные уже изменил другой пользователь. Обновите данные и повторите изменение.");
}

// A new order's number is the server's: the held order takes it and the message names it.
TEST_F(OperationsRoadTest, ANewOrderTakesTheNumberTheServerGave) {
    json::object record = orderJson({.number = 18, .createdAt = "2025-03-06T10:00:00Z"});
    const std::string id(record.at("id").as_string());
    server.expect("POST", kOperationsPath, 200,
                  jsonText({{"version", 5}, {"applied", true}, {"numbers", {{id, 19}}}}));
    WorkspaceSession::BoardChange change = [record](const OrderBoard& held) {
        json::object document(*held.workspace().snapshot(), json::storage_ptr());
        document["orders"].as_array().insert(document["orders"].as_array().begin(), record);
        return WorkspaceSession::ChangeOutcome{std::move(document), "Заказ №18 сохранён",
                                               std::string(record.at("id").as_string()), "Заказ №%1 сохранён"};
    };
    ASSERT_TRUE(run(session->saveChange(std::move(change))));
    const json::object sent = sentOperations().last();
    const json::array& changes = sent.at("changes").as_array();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].at("action"), "add");
    EXPECT_EQ(lastMessage(), "Заказ №19 сохранён");
    EXPECT_EQ(heldCount("orders", "number", 19), 1);
    EXPECT_EQ(heldCount("orders", "number", 18), 0);
    EXPECT_EQ(session->board()->nextNumber(), 20);
}

// An older server has no operations route: the save goes as the whole document under the held
// version, and so does every later save of the session.
TEST_F(OperationsRoadTest, AServerWithoutTheRouteGetsTheWholeDocument) {
    server.expect("POST", kOperationsPath, 404, R"({"error":"Not found"})");
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":5})");
    server.expect("PUT", "/api/v1/workspace", 200, R"({"version":6})");
    ASSERT_TRUE(run(session->saveChange(
        [](const json::object& held) { return snapshot::withKey(held, "note", json::string("y")); }, "Сохранено")));
    ASSERT_TRUE(run(session->saveChange(
        [](const json::object& held) { return snapshot::withKey(held, "note", json::string("z")); }, "Сохранено")));
    EXPECT_EQ(sentOperations().size(), 1);
    EXPECT_EQ(server.count("PUT", "/api/v1/workspace"), 2);
    EXPECT_EQ(sentSnapshot(0).at("note"), "y");
    EXPECT_EQ(session->version(), 6);
    EXPECT_EQ(session->board()->workspace().snapshot()->at("note"), "z");
}

// Another desk's added, replaced and removed orders are folded into the held document in the
// server's order; the board is built again from it.
TEST_F(OperationsRoadTest, CatchUpFoldsAddedReplacedAndRemovedOrders) {
    json::object added = orderJson({.number = 18, .createdAt = "2025-03-07T10:00:00Z"});
    json::object replaced = threeOrders()[0].as_object();
    replaced["status"] = "ready";
    json::array feed{
        json::object{{"version", 5}, {"collection", "orders"}, {"action", "add"}, {"id", added.at("id")},
                     {"record", added}},
        json::object{{"version", 6}, {"collection", "orders"}, {"action", "replace"}, {"id", idOf(0)},
                     {"record", replaced}},
        json::object{{"version", 6}, {"collection", "orders"}, {"action", "remove"}, {"id", idOf(2)}},
        json::object{{"version", 7}, {"key", "note"}, {"action", "set"}, {"value", "y"}},
    };
    server.expect("GET", kChangesPath, 200, jsonText({{"version", 7}, {"changes", feed}}));
    QSignalSpy changed(session.get(), &WorkspaceSession::workspaceChanged);
    ASSERT_TRUE(veldorn::testing::run(session->catchUp()).value.has_value());
    EXPECT_EQ(server.lastRequest().target, QByteArray(kChangesPath) + "?since=4");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(session->version(), 7);
    const auto board = session->board();
    ASSERT_EQ(board->orders().size(), 3u);
    EXPECT_EQ(board->orders()[0].number, 18); // in front, as the server placed it
    EXPECT_EQ(board->orders()[1].status, "ready");
    EXPECT_EQ(board->orders()[2].number, 17);
    EXPECT_EQ(board->nextNumber(), 19);
    EXPECT_EQ(board->workspace().snapshot()->at("note"), "y");
    EXPECT_EQ(messages->count(), 0);

    // Nothing new: the board stays the same object.
    server.expect("GET", kChangesPath, 200, R"({"version":7,"changes":[]})");
    ASSERT_TRUE(veldorn::testing::run(session->catchUp()).value.has_value());
    EXPECT_EQ(session->board(), board);
}

// Too far behind the kept log, or a feed that does not fit what is held: the whole load.
TEST_F(OperationsRoadTest, CatchUpLoadsTheWholeWorkspaceWhenTheFeedCannotServe) {
    const struct {
        const char* name;
        QByteArray feed;
    } cases[] = {
        {"reload asked", R"({"version":9,"reload":true})"},
        {"unknown record",
         R"({"version":9,"changes":[{"version":9,"collection":"orders","action":"remove","id":"nobody"}]})"},
    };
    std::int64_t version = 8;
    for (const auto& c : cases) {
        ++version;
        json::array orders = threeOrders();
        orders.push_back(orderJson({.number = 40, .createdAt = "2025-03-09T10:00:00Z"}));
        server.expect("GET", kChangesPath, 200, c.feed);
        server.expect("GET", "/api/v1/workspace", 200, workspaceBody(orders, version));
        ASSERT_TRUE(veldorn::testing::run(session->catchUp()).value.has_value()) << c.name;
        EXPECT_EQ(session->version(), version) << c.name;
        EXPECT_EQ(session->board()->orders().size(), 4u) << c.name;
    }
    EXPECT_EQ(server.count("GET", "/api/v1/workspace"), 3); // the first load and the two here
}

// While live, another desk's new order appears without anything pressed; sign-out stops the polls.
TEST_F(OperationsRoadTest, ThePollerPicksUpAnotherDesksOrder) {
    json::object added = orderJson({.number = 18, .createdAt = "2025-03-07T10:00:00Z"});
    server.serve("GET", kChangesPath, ScriptedHttpServer::Reply{200, R"({"version":4,"changes":[]})"});
    session->setPollInterval(20);
    session->setLive(true);
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", kChangesPath) >= 2; }));
    EXPECT_EQ(session->version(), 4);
    json::array feed{json::object{{"version", 5}, {"collection", "orders"}, {"action", "add"},
                                  {"id", added.at("id")}, {"record", added}}};
    server.expect("GET", kChangesPath, 200, jsonText({{"version", 5}, {"changes", feed}}));
    server.serve("GET", kChangesPath, ScriptedHttpServer::Reply{200, R"({"version":5,"changes":[]})"});
    ASSERT_TRUE(waitUntil([&] { return session->version() == 5; }));
    EXPECT_EQ(session->board()->orders().size(), 4u);

    server.expect("POST", "/api/v1/auth/sign-out", 200, "{}");
    session->signOut();
    ASSERT_TRUE(waitUntil([&] { return !session->isLive(); }));
    const int polls = server.count("GET", kChangesPath);
    QTest::qWait(100);
    EXPECT_EQ(server.count("GET", kChangesPath), polls);
}

} // namespace
