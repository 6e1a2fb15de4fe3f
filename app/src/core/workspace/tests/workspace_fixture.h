#pragma once

#include "crm_api.h"
#include "scripted_http_server.h"
#include "task_runner.h"
#include "workspace_body.h"
#include "workspace_session.h"

#include <gtest/gtest.h>
#include <memory>
#include <qcoro/qcorotask.h>

namespace veldorn::testing {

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
