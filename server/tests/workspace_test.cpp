/*
 * Saves and loads one organisation's workspace over HTTP and checks the status, the message and
 * the version that come back. A save carries the version it was based on: a match stores the
 * document and moves the version up by one, and a refusal leaves it where it was. The tests lean
 * on this, reading the version again after refused saves to show that nothing was stored.
 * Suspension and history are driven through the server's store directly, and their effect is then
 * read back through the client. Each test runs once per database backend, on a server of its own.
 */
#include "test_support.h"
#include "veldorn/domain/workspace.h"

namespace veldorn::server::testing {
namespace {

class WorkspaceTest : public ::testing::TestWithParam<Backend> {
protected:
    // Leaves a signed-in owner whose workspace is at version 1, the number the tests' first saves
    // send.
    void SetUp() override {
        // Has to come first: the skip returns from SetUp, and the test body is then not run, so
        // the null server and client are not touched.
        VELDORN_REQUIRE_BACKEND(GetParam());
        server = std::make_unique<TestServer>(GetParam(), [](Config& c) { c.bodyLimit = 256 * 1024; });
        client = std::make_unique<ApiClient>(server->client());
        client->signUp("Лев", "lev@example.com");
    }
    // Looks the organisation up by its owner's address, so it works only after the sign-up in
    // SetUp.
    std::string orgId() { return server->store().findOrganization("lev@example.com")->id; }

    // Declared before the client, so it is destroyed after it.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<ApiClient> client;
};

TEST_P(WorkspaceTest, SaveAnswersNextVersionAndLoadGivesTheSavedDocumentInItsKeyOrder) {
    json::object snapshot = client->workspace().at("snapshot").as_object();
    snapshot["orders"] = json::array{orderJson({.number = 1}), orderJson({.number = 2})};
    // A key the domain model does not know has to survive the round trip too.
    snapshot["zUnknownKey"] = json::object{{"kept", true}};
    const Reply saved =
        client->put("/api/v1/workspace", json::object{{"snapshot", snapshot}, {"version", 1}});
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(saved.body, R"({"version":2})");

    const Reply loaded = client->get("/api/v1/workspace");
    EXPECT_EQ(loaded.header("Content-Type"), "application/json");
    // Compared as text, not as parsed JSON, so a reordered or dropped key fails here.
    EXPECT_EQ(loaded.body, R"({"snapshot":)" + serializeJson(snapshot) + R"(,"version":2,"readOnly":false})");
    // The answer passes the client's own load rules.
    const Workspace workspace = Workspace::fromJson(loaded.json().as_object());
    EXPECT_EQ(workspace.orders.size(), 2u);
    EXPECT_EQ(workspace.version, 2);
}

TEST_P(WorkspaceTest, StaleVersionIsRefusedWithConflict) {
    const json::object snapshot = client->workspace().at("snapshot").as_object();
    ASSERT_EQ(client->put("/api/v1/workspace", json::object{{"snapshot", snapshot}, {"version", 1}}).status,
              200);
    // Version 2 is stored now. 1 is behind it, 3 and 100 are ahead: only an exact match is
    // accepted, so a number from the future conflicts as well.
    for (const int version : {1, 3, 100}) {
        const Reply r =
            client->put("/api/v1/workspace", json::object{{"snapshot", snapshot}, {"version", version}});
        EXPECT_EQ(r.status, 409) << version;
        EXPECT_EQ(r.message(),
                  "Данные уже изменил другой пользователь. Обновите данные и повторите изменение.");
    }
    EXPECT_EQ(client->workspace().at("version"), 2);
}

TEST_P(WorkspaceTest, SaveStoresTheSnapshotBytesAsSentAndTheLastRepeatedKeyWins) {
    // Spacing, an escape and a brace inside a string survive: what is stored is the sent text itself.
    const std::string sent = "{ \"orders\" : [ " + serializeJson(orderJson({.number = 1})) +
                             " ],\n  \"note\": \"\\u0041 } {\", \"organizationProfile\": " +
                             serializeJson(client->workspace().at("snapshot").at("organizationProfile")) +
                             " }";
    const std::string body =
        "{\"snapshot\": {\"orders\": 1}, \"version\": 7,\n \"snap\\u0073hot\" : " + sent +
        " , \"version\" : 1 }";
    // Sent raw, because building the body from a JSON value would lose the spacing, the escape and
    // the repeated keys.
    const Reply saved = client->putRaw("/api/v1/workspace", body);
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(client->get("/api/v1/workspace").body,
              "{\"snapshot\":" + sent + ",\"version\":2,\"readOnly\":false}");
    EXPECT_EQ(Workspace::fromJson(client->workspace()).orders.size(), 1u);
}

TEST_P(WorkspaceTest, StaleSaveIsRefusedBeforeItsDocumentIsChecked) {
    json::object broken = client->workspace().at("snapshot").as_object();
    broken["orders"] = json::array{1};
    // The same broken document is sent twice. Version 5 against the stored 1 gives 409, and only
    // the matching version gets as far as the document check and its 422.
    const Reply r = client->put("/api/v1/workspace", json::object{{"snapshot", broken}, {"version", 5}});
    EXPECT_EQ(r.status, 409) << r.body;
    EXPECT_EQ(client->put("/api/v1/workspace", json::object{{"snapshot", broken}, {"version", 1}}).status,
              422);
}

TEST_P(WorkspaceTest, DocumentsThatWouldNotLoadAreRefusedWithTheFirstBrokenRule) {
    const json::object base = client->workspace().at("snapshot").as_object();
    // Each call starts from a fresh copy of the valid snapshot, so the orders passed in are the
    // only thing wrong with it.
    const auto withOrders = [&](json::array orders) {
        json::object s = base;
        s["orders"] = std::move(orders);
        return s;
    };
    json::object badPaid = orderJson({.number = 1});
    badPaid["paidKopecks"] = 1500.5;
    json::object noSerial = orderJson({.number = 2});
    noSerial.erase("serialNumber");
    // Breaks two rules at once, quantity 0 and no id. The expected message names the quantity,
    // which pins down that items are checked before the id.
    json::object badItemAndNoId = orderJson({.number = 3});
    badItemAndNoId["items"] = json::array{json::object{{"quantity", 0}, {"priceKopecks", 1}}};
    badItemAndNoId.erase("id");
    json::object badProfile = base;
    badProfile["organizationProfile"] = json::object{{"tagline", "x"}};

    const std::pair<json::object, const char*> cases[] = {
        {json::object{{"catalog", json::array{}}}, "snapshot.orders must be a list"},
        {withOrders({1}), "order must be an object"},
        {withOrders({orderJson({.number = 4}), badPaid}), "paidKopecks must be a non-negative integer"},
        {withOrders({noSerial}), "serialNumber must be a string"},
        {withOrders({badItemAndNoId}), "item quantity must be positive"},
        {badProfile, "name must be a string"},
    };
    for (const auto& [snapshot, rule] : cases) {
        const Reply r =
            client->put("/api/v1/workspace", json::object{{"snapshot", snapshot}, {"version", 1}});
        EXPECT_EQ(r.status, 422) << rule;
        EXPECT_EQ(r.message(), std::string("Изменения не сохранены: данные не прошли проверку (") + rule +
                                   "). Обновите данные и повторите.");
    }
    // All the cases sent the current version, so their documents alone caused the refusals.
    EXPECT_EQ(client->workspace().at("version"), 1);
}

TEST_P(WorkspaceTest, MalformedSaveRequestsAreBadRequests) {
    const json::object snapshot = client->workspace().at("snapshot").as_object();
    const std::string expected =
        "Некорректный запрос: нужны поля «snapshot» (объект) и «version» (целое число).";
    // Faults of the request's shape get 400, unlike the 422 for a bad document. Version 0 is an
    // integer, yet it counts as malformed here and not as a conflict.
    const json::value cases[] = {
        json::object{{"version", 1}},
        json::object{{"snapshot", snapshot}},
        json::object{{"snapshot", snapshot}, {"version", "1"}},
        json::object{{"snapshot", snapshot}, {"version", 1.5}},
        json::object{{"snapshot", snapshot}, {"version", 0}},
        json::object{{"snapshot", json::array{}}, {"version", 1}},
    };
    for (const auto& body : cases) {
        const Reply r = client->put("/api/v1/workspace", body);
        EXPECT_EQ(r.status, 400) << serializeJson(body);
        EXPECT_EQ(r.message(), expected);
    }
    // 1.0 is the integer 1.
    EXPECT_EQ(client->put("/api/v1/workspace", json::object{{"snapshot", snapshot}, {"version", 1.0}}).status,
              200);
}

TEST_P(WorkspaceTest, SuspendedOrganisationIsReadOnly) {
    ASSERT_TRUE(server->store().setSuspended(orgId(), true));
    const json::object ws = client->workspace();
    EXPECT_EQ(ws.at("readOnly"), true);
    // Version 1 is current, so the 403 comes from the suspension and not from a conflict.
    const Reply r =
        client->put("/api/v1/workspace", json::object{{"snapshot", ws.at("snapshot")}, {"version", 1}});
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.message(),
              "Организация приостановлена: данные доступны только для чтения. Обратитесь в поддержку.");
    const Reply invite =
        client->post("/api/team/invitations", json::object{{"email", "m@example.com"}, {"role", "manager"}});
    EXPECT_EQ(invite.status, 403);
    ASSERT_TRUE(server->store().setSuspended(orgId(), false));
    EXPECT_EQ(client->workspace().at("readOnly"), false);
    // Version 1 still matches: neither the refused save nor the suspension itself moved it.
    EXPECT_EQ(client->put("/api/v1/workspace", json::object{{"snapshot", ws.at("snapshot")}, {"version", 1}})
                  .status,
              200);
}

TEST_P(WorkspaceTest, BodyOverTheLimitIsRefusedWith413) {
    json::object snapshot = client->workspace().at("snapshot").as_object();
    // 300 KiB of padding alone exceeds the 256 KiB limit set in SetUp.
    snapshot["padding"] = std::string(300 * 1024, 'x');
    const Reply r = client->put("/api/v1/workspace", json::object{{"snapshot", snapshot}, {"version", 1}});
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(r.message(), "Слишком большой запрос: данные не помещаются в допустимый размер.");
    EXPECT_EQ(client->workspace().at("version"), 1);
}

TEST_P(WorkspaceTest, HistoryKeepsTheLastHundredVersionsAndRestoresOne) {
    json::object snapshot = client->workspace().at("snapshot").as_object();
    // The save sent with version v is stored as v + 1, so saveNumber is one less than the version
    // holding it. After 110 saves the newest is 111.
    for (int v = 1; v <= 110; ++v) {
        snapshot["saveNumber"] = v;
        ASSERT_EQ(
            client->put("/api/v1/workspace", json::object{{"snapshot", snapshot}, {"version", v}}).status,
            200);
    }
    // Listed newest first. Keeping 100 of them leaves 12 to 111, so 11 is the latest one dropped.
    const auto versions = server->store().listVersions(orgId());
    ASSERT_EQ(versions.size(), 100u);
    EXPECT_EQ(versions.front().version, 111);
    EXPECT_EQ(versions.back().version, 12);
    EXPECT_FALSE(server->store().loadVersion(orgId(), 11));

    // Restoring does not rewind the counter: the content of version 50, with saveNumber 49,
    // becomes the new version 112.
    const auto restored = server->store().restoreVersion(orgId(), 50, "operator", server->clock().now(), 100);
    ASSERT_EQ(restored, 112);
    const json::object ws = client->workspace();
    EXPECT_EQ(ws.at("version"), 112);
    EXPECT_EQ(ws.at("snapshot").at("saveNumber"), 49);
    // Version 5 was dropped long ago, so there is nothing to restore and the result is empty.
    EXPECT_FALSE(server->store().restoreVersion(orgId(), 5, "operator", server->clock().now(), 100));
}

// Runs every TEST_P above once for each backend, with backendName supplying the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Backends, WorkspaceTest, kBackends, backendName);

} // namespace
} // namespace veldorn::server::testing
