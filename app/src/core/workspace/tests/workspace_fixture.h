#pragma once

#include "crm_api.h"
#include "scripted_http_server.h"
#include "task_runner.h"
#include "workspace_body.h"
#include "workspace_session.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <qcoro/qcorotask.h>

namespace veldorn::testing {

// A workspace session on a real CrmApi that talks to a scripted loopback server: what every section's
// view-model test starts from. By default the server is one without the operations route, so a save
// sends the whole document, which is what the sections' tests read the changed records from; the
// operations road is scripted through useOperationsRoad().
class WorkspaceFixture : public ::testing::Test {
protected:
    ScriptedHttpServer server;
    CrmApi api{server.url()};
    std::unique_ptr<WorkspaceSession> session = std::make_unique<WorkspaceSession>();

    static constexpr const char* kOperationsPath = "/api/v1/workspace/operations";
    static constexpr const char* kChangesPath = "/api/v1/workspace/changes";

    void SetUp() override {
        session->setApi(&api);
        session->setUserName("Анна");
        server.serve("POST", kOperationsPath, ScriptedHttpServer::Reply{404, R"({"error":"Not found"})"});
    }

    // The server takes record operations; every POST and change-feed GET must then be scripted.
    void useOperationsRoad() { server.stopServing("POST", kOperationsPath); }

    // The operations requests that reached the server, in order.
    QList<json::object> sentOperations() const {
        QList<json::object> sent;
        for (const auto& request : server.requests())
            if (request.method == "POST" && request.path == kOperationsPath)
                sent.append(parseJson(request.body.toStdString()).as_object());
        return sent;
    }

    static json::array threeOrders() {
        json::array orders;
        orders.push_back(orderJson({.number = 3, .createdAt = "2025-03-01T10:00:00Z"}));
        orders.push_back(orderJson({.number = 17, .createdAt = "2025-03-05T10:00:00Z"}));
        orders.push_back(orderJson({.number = 5, .createdAt = "2025-03-03T10:00:00Z"}));
        return orders;
    }

    void expectSideLoads(int appointmentsStatus = 200, int teamStatus = 200) {
        server.expect("GET", "/api/appointments", appointmentsStatus,
                      appointmentsStatus == 200 ? R"({"appointments":[{"id":"a1"}]})" : "{}");
        server.expect("GET", "/api/team", teamStatus,
                      teamStatus == 200 ? R"({"members":[{"id":"m1"}]})" : "{}");
    }

    void loadWith(const QByteArray& body) {
        server.expect("GET", "/api/v1/workspace", 200, body);
        expectSideLoads();
        session->load();
        ASSERT_TRUE(waitUntil([&] { return !session->isLoading(); }));
        ASSERT_TRUE(session->hasWorkspace());
    }

    // The change feed's entries for what an operation request sent, as the server applied it at
    // `version` (the feed carries no "expect").
    static json::array feedOf(const json::object& sent, std::int64_t version) {
        json::array feed;
        for (const json::value& change : sent.at("changes").as_array()) {
            json::object entry = change.as_object();
            entry.erase("expect");
            entry["version"] = version;
            feed.push_back(std::move(entry));
        }
        return feed;
    }

    static QByteArray jsonText(const json::object& object) { return QByteArray::fromStdString(serializeJson(object)); }

    // A save whose first answer is lost after the server applied it (a proxy's 504 once the commit is
    // done): `press` is the user pressing save, and pressing it again in the dialog that came back
    // (`reopened` counts the dialog's requests). The second sending finds the operation applied
    // before, under the same id, and the session catches up with what the first one stored.
    void saveThroughALostAnswer(const std::function<void()>& press, const std::function<int()>& reopened) {
        const std::int64_t before = session->version();
        const int reopenedBefore = reopened();
        server.expect("POST", kOperationsPath, 504, R"({"error":"Сервер не ответил вовремя"})");
        press();
        ASSERT_TRUE(waitUntil([&] { return reopened() > reopenedBefore && !session->isSaving(); }));
        ASSERT_EQ(session->version(), before);
        const QList<json::object> first = sentOperations();
        ASSERT_EQ(first.size(), 1);
        server.expect("POST", kOperationsPath, 200,
                      jsonText({{"version", before + 1}, {"applied", false}, {"numbers", json::object()}}));
        server.expect("GET", kChangesPath, 200,
                      jsonText({{"version", before + 1}, {"changes", feedOf(first[0], before + 1)}}));
        press();
        ASSERT_TRUE(waitUntil([&] { return session->version() == before + 1 && !session->isSaving(); }));
        const QList<json::object> both = sentOperations();
        ASSERT_EQ(both.size(), 2);
        EXPECT_EQ(both[1].at("operationId"), both[0].at("operationId"));
        EXPECT_EQ(server.lastRequest().target,
                  QByteArray(kChangesPath) + "?since=" + QByteArray::number(before));
    }

    // How many records of the held document's `collection` have `key` equal to `value`.
    int heldCount(std::string_view collection, std::string_view key, const json::value& value) const {
        int found = 0;
        for (const json::value& record : session->board()->workspace().snapshot()->at(collection).as_array())
            found += record.as_object().contains(key) && record.as_object().at(key) == value;
        return found;
    }

    // Runs a save coroutine to its end and gives its result.
    bool run(QCoro::Task<bool> task) {
        const auto outcome = testing::run(std::move(task));
        EXPECT_TRUE(outcome.value.has_value());
        return outcome.value.value_or(false);
    }

    // The snapshot of the last (or the index-th) save that reached the server.
    json::object sentSnapshot(int index = -1) {
        QList<ScriptedHttpServer::Request> puts;
        for (const auto& request : server.requests())
            if (request.method == "PUT")
                puts.append(request);
        const auto& request = index < 0 ? puts.last() : puts.at(index);
        return parseJson(request.body.toStdString()).as_object().at("snapshot").as_object();
    }
};

} // namespace veldorn::testing
