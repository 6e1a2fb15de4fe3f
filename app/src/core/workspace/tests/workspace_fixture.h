#pragma once

#include "crm_api.h"
#include "order_fixtures.h"
#include "scripted_http_server.h"
#include "workspace_session.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veldorn::testing {

// Awaits `task` and stores its result. A free coroutine, so nothing it uses dies before it resumes.
inline QCoro::Task<> storeResult(QCoro::Task<bool> task, std::optional<bool>* out) {
    *out = co_await std::move(task);
}

// A workspace session on a real CrmApi that talks to a scripted loopback server: what every section's
// view-model test starts from.
class WorkspaceFixture : public ::testing::Test {
protected:
    ScriptedHttpServer server;
    CrmApi api{server.url()};
    std::unique_ptr<WorkspaceSession> session = std::make_unique<WorkspaceSession>();

    void SetUp() override {
        session->setApi(&api);
        session->setUserName("Анна");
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
        server.expect("GET", "/api/team", teamStatus, teamStatus == 200 ? R"({"members":[]})" : "{}");
    }

    void loadWith(const QByteArray& body) {
        server.expect("GET", "/api/v1/workspace", 200, body);
        expectSideLoads();
        session->load();
        ASSERT_TRUE(waitUntil([&] { return !session->isLoading(); }));
        ASSERT_TRUE(session->hasWorkspace());
    }

    // Runs a save coroutine to its end and gives its result.
    bool run(QCoro::Task<bool> task) {
        std::optional<bool> result;
        auto waiter = storeResult(std::move(task), &result);
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(false);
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
