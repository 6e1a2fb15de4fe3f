/*
 * Checks the workspace operation endpoint, the catch-up endpoint and the whole-document save
 * against each other, over HTTP and on each backend the suites are instantiated with. A test
 * usually stores a starting document with putOrders, keeps the version it returns, sends changes
 * built by the helper functions, and then compares the reply, the reloaded snapshot and the
 * catch-up list with values worked out by hand. Versions are the thread through it all: an
 * accepted save or operation raises the version by one and a refused one leaves it alone, so many
 * tests end by checking the version. The last suite goes below HTTP, building a database at schema
 * 3 by hand and upgrading it through the store.
 */
#include "storage/migrations.h"
#include "storage/postgres_connection.h"
#include "storage/sqlite_connection.h"
#include "storage/workspace_rows.h"
#include "test_support.h"
#include "veldorn/domain/workspace.h"
#include "workspace/operation_body.h"

#include <atomic>

namespace veldorn::server::testing {
namespace {

// The exact text expected in the error member of a 409 reply; FactsAreCheckedPerRecord compares it
// whole, so a change of wording on the server has to be repeated here.
const std::string kStale = "Данные уже изменил другой пользователь. Обновите данные и повторите изменение.";

// Carries no expect member, because the fact an add relies on is that the id is still absent. The
// id is copied from the record, so the two agree here; the malformed case where they differ has to
// be written out by hand.
json::object added(const std::string& collection, const json::object& record) {
    return json::object{
        {"collection", collection}, {"action", "add"}, {"id", record.at("id")}, {"record", record}};
}
// expect is the record the sender believes is stored now. The server compares it with the stored
// one and refuses the operation with 409 when they differ, so tests pass an outdated record here
// to provoke a conflict.
json::object replaced(const std::string& collection, const json::object& record, const json::value& expect) {
    return json::object{{"collection", collection},
                        {"action", "replace"},
                        {"id", record.at("id")},
                        {"record", record},
                        {"expect", expect}};
}
// Has no record to take the id from, so the caller names it. That also allows an id that is not
// stored, for which the conflict reports a null current value.
json::object removed(const std::string& collection, const std::string& id, const json::value& expect) {
    return json::object{{"collection", collection}, {"action", "remove"}, {"id", id}, {"expect", expect}};
}
// For members of the document that are replaced whole, such as organizationProfile. Sending it for
// a collection, or sending added for such a key, is refused with 422.
json::object keySet(const std::string& key, const json::value& value, const json::value& expect) {
    return json::object{{"key", key}, {"action", "set"}, {"value", value}, {"expect", expect}};
}

// Takes the order by value, so the caller's object keeps its number. An added order without a
// number gets one from the server, reported under its id in the numbers member of the reply.
json::object withoutNumber(json::object order) {
    order.erase("number");
    return order;
}

class OperationsTest : public ::testing::TestWithParam<Backend> {
protected:
    // Runs anew for each test, so each starts with its own server and a freshly signed-up owner
    // whose workspace is at version 1; several tests rely on that number.
    void SetUp() override {
        VELDORN_REQUIRE_BACKEND(GetParam());
        // The hook is called from SetUp and not from a constructor, so virtual dispatch already
        // reaches a derived fixture's override, and the settings are in place before the server
        // starts using them.
        server = std::make_unique<TestServer>(GetParam(), [this](Config& c) { configure(c); });
        owner = std::make_unique<ApiClient>(server->client());
        owner->signUp("Лев", "lev@example.com");
    }
    virtual void configure(Config&) {}
    std::string orgId() { return server->store().findOrganization("lev@example.com")->id; }

    // The document with these orders stored by a whole-document save; its version.
    std::int64_t putOrders(json::array orders) {
        // Starts from the current snapshot so that the other members of the document survive the
        // save, and sends back the version just read, as the save is made against that version.
        const json::object ws = owner->workspace();
        json::object snapshot = ws.at("snapshot").as_object();
        snapshot["orders"] = std::move(orders);
        const Reply r = owner->put("/api/v1/workspace",
                                   json::object{{"snapshot", snapshot}, {"version", ws.at("version")}});
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and
        // so cannot be used in a function that returns one. The same holds in changesSince.
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json().at("version").to_number<std::int64_t>();
    }
    // Returns the raw reply without checking the status, since many callers want a refusal. The
    // overload below sends as the owner.
    Reply send(ApiClient& client, const std::string& operationId, json::array changes) {
        return client.post("/api/v1/workspace/operations",
                           json::object{{"operationId", operationId}, {"changes", std::move(changes)}});
    }
    Reply send(const std::string& operationId, json::array changes) {
        return send(*owner, operationId, std::move(changes));
    }
    json::object changesSince(std::int64_t version) {
        const Reply r = owner->get("/api/v1/workspace/changes?since=" + std::to_string(version));
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json().as_object();
    }
    // Another desk of the same member.
    ApiClient desk(const std::string& sourceAddress = {}) {
        ApiClient c = server->client(sourceAddress);
        // The copied cookie makes this client act in the owner's session, so concurrent desks need
        // no sign-up of their own while each thread still has its own client object.
        c.setCookie(owner->cookie());
        return c;
    }

    // Declared before owner so that it is destroyed after it: members go in reverse order, and the
    // client should not outlive the server it talks to.
    std::unique_ptr<TestServer> server;
    std::unique_ptr<ApiClient> owner;
};

TEST_P(OperationsTest, LoadAfterOperationsIsTheDocumentWithTheChangesAndCatchUpGivesThemOnce) {
    const json::object o1 = orderJson({.number = 1}), o2 = orderJson({.number = 2});
    const std::int64_t v = putOrders({o1, o2});
    const json::object before = owner->workspace().at("snapshot").as_object();

    json::object o1Paid = o1;
    o1Paid["paidKopecks"] = 50000;
    json::object o3 = withoutNumber(orderJson({.number = 3, .id = "order-new"}));
    json::object profile = before.at("organizationProfile").as_object();
    profile["name"] = "Мастерская на Садовой";
    const json::object item{{"id", "item-1"}, {"name", "Стекло"}};
    // One operation mixes an add, a replace, a remove, a key and a second collection. All five
    // changes share a single new version, v + 1. The new order gets number 3, one above the
    // highest stored number, 2.
    const Reply r =
        send("op-first-0001",
             {added("orders", o3), replaced("orders", o1Paid, o1), removed("orders", "order-2", o2),
              keySet("organizationProfile", profile, before.at("organizationProfile")),
              added("spreadsheets", item)});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json(),
              (json::object{{"version", v + 1}, {"applied", true}, {"numbers", {{"order-new", 3}}}}));

    // Built from the document before the operation: the added order goes to the front and takes
    // its assigned number, the edited one keeps its place, the removed one is gone. Members that
    // no change touched must come back as they were.
    json::object expected = before;
    o3["number"] = 3;
    expected["orders"] = json::array{o3, o1Paid};
    expected["organizationProfile"] = profile;
    expected["spreadsheets"] = json::array{item};
    const json::object loaded = owner->workspace();
    EXPECT_EQ(loaded.at("version"), v + 1);
    EXPECT_EQ(loaded.at("snapshot"), expected);
    EXPECT_EQ(Workspace::fromJson(loaded).orders.size(), 2u);
    // The booking page follows the profile the operation set.
    EXPECT_NE(server->store().loadPublicOffer(orgId())->record.find("Мастерская на Садовой"),
              std::string::npos);

    // Catch-up lists one entry per change in the order sent, all with the same version and
    // operation id. Entries drop the expect member, a remove carries no record, and the added
    // order appears with the number the server gave it.
    const json::array applied{
        json::object{{"version", v + 1},
                     {"operationId", "op-first-0001"},
                     {"collection", "orders"},
                     {"action", "add"},
                     {"id", "order-new"},
                     {"record", o3}},
        json::object{{"version", v + 1},
                     {"operationId", "op-first-0001"},
                     {"collection", "orders"},
                     {"action", "replace"},
                     {"id", "order-1"},
                     {"record", o1Paid}},
        json::object{{"version", v + 1},
                     {"operationId", "op-first-0001"},
                     {"collection", "orders"},
                     {"action", "remove"},
                     {"id", "order-2"}},
        json::object{{"version", v + 1},
                     {"operationId", "op-first-0001"},
                     {"key", "organizationProfile"},
                     {"action", "set"},
                     {"value", profile}},
        json::object{{"version", v + 1},
                     {"operationId", "op-first-0001"},
                     {"collection", "spreadsheets"},
                     {"action", "add"},
                     {"id", "item-1"},
                     {"record", item}},
    };
    EXPECT_EQ(changesSince(v), (json::object{{"version", v + 1}, {"changes", applied}}));
    EXPECT_EQ(changesSince(v + 1), (json::object{{"version", v + 1}, {"changes", json::array{}}}));
    // Before the whole-document save, and ahead of the server: the whole document.
    for (const std::int64_t since : {std::int64_t{0}, v - 1, v + 5})
        EXPECT_EQ(changesSince(since), (json::object{{"version", v + 1}, {"reload", true}})) << since;
    // Further behind than the store gives changes for: the whole document.
    EXPECT_TRUE(server->store().changesSince(orgId(), v, 0).reload);
    // The operation held five changes, yet a limit of 1 is enough to get them, so the limit does
    // not count single changes. With 0, being one version behind is already too far.
    EXPECT_FALSE(server->store().changesSince(orgId(), v, 1).reload);

    // A whole-document save after the operation: catch-up across it is a reload too.
    ASSERT_EQ(
        owner->put("/api/v1/workspace", json::object{{"snapshot", expected}, {"version", v + 1}}).status,
        200);
    // A whole-document save leaves no list of changes to replay, so a client at v + 1 is told to
    // reload although it is only one version behind.
    EXPECT_EQ(changesSince(v + 1), (json::object{{"version", v + 2}, {"reload", true}}));
    EXPECT_EQ(owner->workspace().at("snapshot"), expected);
}

// Each pass saves a whole document and then sends one small operation, so that the following load
// has to rebuild the document from rows the save left behind. Comparing the full snapshot catches
// rows that were lost, kept too long or put in the wrong order.
TEST_P(OperationsTest, WholeDocumentSavesBringTheRowsToTheirDocument) {
    putOrders({orderJson({.number = 3}), orderJson({.number = 2}), orderJson({.number = 1})});
    const auto ordersOf = [](std::initializer_list<json::object> orders) {
        return json::array(orders.begin(), orders.end());
    };
    // Starting from orders 3, 2, 1, the passes lead to 5, 4, 3, 1, then to 1, 3, 5, 4, and finally
    // to no orders at all. Each pass builds on the rows of the one before, so their order matters.
    const json::array documents[] = {
        // New orders first, one edited, one gone: the kept rows stay where they are.
        ordersOf({orderJson({.number = 5}), orderJson({.number = 4}),
                  orderJson({.number = 3, .device = "Pixel"}), orderJson({.number = 1})}),
        // Another order: every row is written again.
        ordersOf({orderJson({.number = 1}), orderJson({.number = 3, .device = "Pixel"}),
                  orderJson({.number = 5}), orderJson({.number = 4})}),
        ordersOf({}),
    };
    int n = 0;
    for (const json::array& orders : documents) {
        const json::object ws = owner->workspace();
        json::object document = ws.at("snapshot").as_object();
        document["orders"] = orders;
        // Alternates the shape of one member: an array of records on passes 0 and 2, a plain
        // object on pass 1. The save must cope with a member that changes from records to a single
        // value and back.
        document["spreadsheets"] =
            n % 2 ? json::value(json::object{{"plain", n}})
                  : json::value(json::array{json::object{{"id", "s-" + std::to_string(n)}}});
        ASSERT_EQ(owner
                      ->put("/api/v1/workspace",
                            json::object{{"snapshot", document}, {"version", ws.at("version")}})
                      .status,
                  200);
        // An operation after it: its load is assembled from the rows.
        const json::object item{{"id", "item-" + std::to_string(n)}};
        ASSERT_EQ(send("op-after-put-" + std::to_string(n++), {added("catalog", item)}).status, 200);
        // Mirrors the server in putting an added record at the front. The catalog was read from
        // the server at the start of the pass, so it already holds the items of earlier passes.
        document["catalog"].as_array().insert(document["catalog"].as_array().begin(), item);
        EXPECT_EQ(owner->workspace().at("snapshot"), document) << n;
    }
}

TEST_P(OperationsTest, AnOperationIdIsAppliedOnceAndARefusedOneMayBeSentAgain) {
    const std::int64_t v = putOrders({orderJson({.number = 1})});
    // The number 9 is stripped before sending, so the order gets 2, the next after the only stored
    // order, 1.
    const json::array changes{added("orders", withoutNumber(orderJson({.number = 9, .id = "order-a"})))};
    const json::object first = send("op-twice-0001", changes).json().as_object();
    EXPECT_EQ(first, (json::object{{"version", v + 1}, {"applied", true}, {"numbers", {{"order-a", 2}}}}));
    const Reply again = send("op-twice-0001", changes);
    ASSERT_EQ(again.status, 200) << again.body;
    // A repeat is answered with the version and numbers of the first run and applied set to false,
    // so a client that lost the first reply can still learn which number its order received.
    EXPECT_EQ(again.json(),
              (json::object{{"version", v + 1}, {"applied", false}, {"numbers", {{"order-a", 2}}}}));
    EXPECT_EQ(owner->workspace().at("snapshot").at("orders").as_array().size(), 2u);

    // Refused on a fact: the id is not spent, the same id re-derived on newer data lands.
    const json::object stale = orderJson({.number = 1, .clientName = "Другой"});
    const Reply conflict =
        send("op-retry-0001", {replaced("orders", orderJson({.number = 1, .device = "Pixel"}), stale)});
    EXPECT_EQ(conflict.status, 409) << conflict.body;
    const Reply retried =
        send("op-retry-0001",
             {replaced("orders", orderJson({.number = 1, .device = "Pixel"}), orderJson({.number = 1}))});
    EXPECT_EQ(retried.json().at("applied"), true) << retried.body;
}

TEST_P(OperationsTest, ConcurrentSendsOfOneOperationIdApplyItOnce) {
    const std::int64_t v = putOrders({});
    const json::array changes{added("orders", withoutNumber(orderJson({.number = 1, .id = "order-once"})))};
    constexpr int kDesks = 8;
    // Sized before the threads start, so each thread writes only its own element and the vector
    // never reallocates under them. The replies are read after all threads are joined.
    std::vector<Reply> replies(kDesks);
    std::vector<std::thread> threads;
    for (int i = 0; i < kDesks; ++i)
        threads.emplace_back([&, i] {
            ApiClient c = desk();
            replies[i] = send(c, "op-concurrent-01", changes);
        });
    for (auto& t : threads)
        t.join();
    int applied = 0;
    for (const Reply& r : replies) {
        ASSERT_EQ(r.status, 200) << r.body;
        // Desks that lose the race get 200 with the same version as the winner. Only the applied
        // flag tells them apart, which is why it is counted across all replies.
        EXPECT_EQ(r.json().at("version"), v + 1);
        applied += r.json().at("applied").as_bool() ? 1 : 0;
    }
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(owner->workspace().at("snapshot").at("orders").as_array().size(), 1u);
}

TEST_P(OperationsTest, FactsAreCheckedPerRecord) {
    constexpr int kDesks = 6;
    json::array orders;
    for (int i = 1; i <= kDesks; ++i)
        orders.push_back(orderJson({.number = i}));
    const std::int64_t v = putOrders(orders);

    // Every desk edits its own order from the same version: none of them meets another.
    std::vector<Reply> replies(kDesks);
    std::vector<std::thread> threads;
    for (int i = 0; i < kDesks; ++i)
        threads.emplace_back([&, i] {
            ApiClient c = desk();
            // Desk i edits order i + 1, so no two desks touch the same record. All six must
            // succeed though their edits began from one version: the check is made on the record,
            // not on the version of the document.
            replies[i] = send(c, "op-desk-000" + std::to_string(i),
                              {replaced("orders", orderJson({.number = i + 1, .device = "Desk"}),
                                        orderJson({.number = i + 1}))});
        });
    for (auto& t : threads)
        t.join();
    for (const Reply& r : replies)
        EXPECT_EQ(r.status, 200) << r.body;
    const json::object loaded = owner->workspace();
    // Six accepted operations raise the version by exactly six, so none was merged with another or
    // lost.
    EXPECT_EQ(loaded.at("version"), v + kDesks);
    for (const auto& order : loaded.at("snapshot").at("orders").as_array())
        EXPECT_EQ(order.at("device"), "Desk");

    // A fact that no longer holds: refused with what is there now, nothing stored.
    const json::object now1 = orderJson({.number = 1, .device = "Desk"});
    const json::object profile = loaded.at("snapshot").at("organizationProfile").as_object();
    // Pairs a change that must be refused with the conflict member expected in the reply. It names
    // the record or key and gives its current value, null when the record does not exist.
    struct Case {
        json::object change;
        json::object conflict;
    };
    const Case cases[] = {
        {replaced("orders", orderJson({.number = 1, .device = "Mine"}), orderJson({.number = 1})),
         {{"collection", "orders"}, {"id", "order-1"}, {"current", now1}}},
        {removed("orders", "order-1", orderJson({.number = 1})),
         {{"collection", "orders"}, {"id", "order-1"}, {"current", now1}}},
        {added("orders", orderJson({.number = 77, .id = "order-1"})),
         {{"collection", "orders"}, {"id", "order-1"}, {"current", now1}}},
        {removed("orders", "order-gone", orderJson({.number = 1})),
         {{"collection", "orders"}, {"id", "order-gone"}, {"current", nullptr}}},
        {keySet("organizationProfile", profile, json::object{{"name", "Старое"}}),
         {{"key", "organizationProfile"}, {"current", profile}}},
    };
    int n = 0;
    for (const auto& [change, conflict] : cases) {
        // A valid change ahead of the stale one: all or nothing.
        const Reply r = send("op-stale-000" + std::to_string(n++),
                             {added("orders", orderJson({.number = 50, .id = "order-extra"})), change});
        EXPECT_EQ(r.status, 409) << serializeJson(change);
        EXPECT_EQ(r.json().at("error"), json::value(kStale));
        EXPECT_EQ(r.json().at("version"), v + kDesks);
        EXPECT_EQ(r.json().at("conflict"), conflict) << r.body;
    }
    // Compares version and snapshot together, so it would also notice order-extra if any refused
    // operation had stored its valid first change.
    EXPECT_EQ(owner->workspace(), loaded);
}

// Numbers are settled one change after another, each seeing the ones before. From 9 and 5: a gets
// 10, b asks for the taken 5 and gets 11, c keeps its free 42, and d follows with 43.
TEST_P(OperationsTest, AddedOrdersWithoutAFreeNumberGetTheNextOne) {
    const std::int64_t v = putOrders({orderJson({.number = 9}), orderJson({.number = 5})});
    const Reply r =
        send("op-numbers-01", {added("orders", withoutNumber(orderJson({.number = 1, .id = "a"}))),
                               added("orders", orderJson({.number = 5, .id = "b"})),
                               added("orders", orderJson({.number = 42, .id = "c"})),
                               added("orders", withoutNumber(orderJson({.number = 1, .id = "d"})))});
    ASSERT_EQ(r.status, 200) << r.body;
    // Order c is missing because it kept the number it was sent with; the reply names only orders
    // whose number the server assigned.
    EXPECT_EQ(r.json().at("numbers"), (json::object{{"a", 10}, {"b", 11}, {"d", 43}}));
    json::array numbers;
    const json::value workspace = owner->workspace();
    for (const auto& order : workspace.at("snapshot").at("orders").as_array())
        numbers.push_back(order.at("number"));
    // Newest first: each added order went to the front.
    EXPECT_EQ(numbers, (json::array{43, 42, 11, 10, 9, 5}));

    // A replaced order may not take another's number.
    const Reply taken =
        send("op-numbers-02",
             {replaced("orders", orderJson({.number = 9, .id = "order-5"}), orderJson({.number = 5}))});
    // The expected record is right, so this is not a conflict on a fact. Order 5 asks for number
    // 9, which another order holds; unlike an add, a replace is refused and not renumbered.
    EXPECT_EQ(taken.status, 422) << taken.body;
    EXPECT_EQ(owner->workspace().at("version"), v + 1);
}

// Saves and operations must judge a record alike, so each broken order is sent three ways: in a
// whole document, as a replace and as an add. The message of the refused save is the one both
// operations must repeat.
TEST_P(OperationsTest, BrokenRecordsAreRefusedWithTheWholeDocumentSavesMessage) {
    putOrders({orderJson({.number = 1})});
    const json::object base = owner->workspace().at("snapshot").as_object();
    json::object badPaid = orderJson({.number = 1});
    badPaid["paidKopecks"] = 1500.5;
    json::object noSerial = orderJson({.number = 1});
    noSerial.erase("serialNumber");
    json::object badItem = orderJson({.number = 1});
    badItem["items"] = json::array{json::object{{"quantity", 0}, {"priceKopecks", 1}}};
    json::object badStatus = orderJson({.number = 1});
    badStatus["status"] = 7;
    const json::object broken[] = {badPaid, noSerial, badItem, badStatus};
    int n = 0;
    for (const json::object& order : broken) {
        json::object document = base;
        document["orders"] = json::array{order};
        // Version 2 is the one left by putOrders. It stays correct through the loop because each
        // request in it is refused; otherwise the save could fail over its version and not over
        // the broken record.
        const Reply put =
            owner->put("/api/v1/workspace", json::object{{"snapshot", document}, {"version", 2}});
        ASSERT_EQ(put.status, 422) << serializeJson(order);
        // The replace carries the right expected record and the add uses an unused id, so the
        // broken content is the only reason left for refusing either.
        for (const json::object& change :
             {replaced("orders", order, orderJson({.number = 1})), added("orders", [&] {
                  json::object fresh = order;
                  fresh["id"] = "order-fresh";
                  return fresh;
              }())}) {
            const Reply r = send("op-broken-" + std::to_string(n++) + "xx", {change});
            EXPECT_EQ(r.status, 422) << r.body;
            EXPECT_EQ(r.json().at("error"), json::value(put.message()));
        }
    }
    json::object badProfile = base.at("organizationProfile").as_object();
    badProfile["name"] = 5;
    const Reply r = send("op-broken-profile",
                         {keySet("organizationProfile", badProfile, base.at("organizationProfile"))});
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.json().at("error"),
              "Изменения не сохранены: данные не прошли проверку (name must be a string). "
              "Обновите данные и повторите.");
    EXPECT_EQ(owner->workspace().at("version"), 2);
}

TEST_P(OperationsTest, MalformedOperationsAreBadRequests) {
    const json::object order = orderJson({.number = 1});
    json::array tooMany;
    // The inclusive bound gives one change more than the allowed maximum.
    for (std::size_t i = 0; i <= kMaxChangesPerOperation; ++i)
        tooMany.push_back(removed("orders", "x", nullptr));
    // In turn: no operation id, one too short, one with spaces, no changes, too many changes, an
    // id that differs from the record's, a replace without its expected record, an unknown action,
    // and an add aimed at a key. These are faults of form, answered with 400 before any stored
    // data matters.
    const json::object cases[] = {
        {{"changes", json::array{added("orders", order)}}},
        {{"operationId", "short"}, {"changes", json::array{added("orders", order)}}},
        {{"operationId", "op id with spaces"}, {"changes", json::array{added("orders", order)}}},
        {{"operationId", "op-malformed"}, {"changes", json::array{}}},
        {{"operationId", "op-malformed"}, {"changes", tooMany}},
        {{"operationId", "op-malformed"},
         {"changes",
          json::array{json::object{
              {"collection", "orders"}, {"action", "add"}, {"id", "order-2"}, {"record", order}}}}},
        {{"operationId", "op-malformed"},
         {"changes",
          json::array{json::object{
              {"collection", "orders"}, {"action", "replace"}, {"id", "order-1"}, {"record", order}}}}},
        {{"operationId", "op-malformed"},
         {"changes",
          json::array{json::object{{"collection", "orders"}, {"action", "move"}, {"id", "order-1"}}}}},
        {{"operationId", "op-malformed"},
         {"changes", json::array{json::object{{"key", "bookingSettings"}, {"action", "add"}, {"value", 1}}}}},
    };
    for (const json::object& body : cases) {
        const Reply r = owner->post("/api/v1/workspace/operations", body);
        // The body is cut to 200 characters because the case with too many changes would otherwise
        // flood the failure output.
        EXPECT_EQ(r.status, 400) << serializeJson(body).substr(0, 200);
        EXPECT_TRUE(r.json().at("error").as_string().starts_with("Некорректный запрос")) << r.body;
    }
    // A collection is changed record by record, a key whole.
    EXPECT_EQ(send("op-kinds-0001", {keySet("orders", json::array{}, nullptr)}).status, 422);
    EXPECT_EQ(send("op-kinds-0002", {added("bookingSettings", order)}).status, 422);
    EXPECT_EQ(owner->workspace().at("version"), 1);
}

TEST_P(OperationsTest, ATechnicianMayNotChangeTheShopsSettings) {
    ASSERT_EQ(
        owner->post("/api/team/invitations", json::object{{"email", "t@example.com"}, {"role", "technician"}})
            .status,
        201);
    // The invitation is accepted through the web form by a client without a session, using the
    // token from the mail. The technician then signs in on a separate client.
    ApiClient page = server->client();
    ASSERT_EQ(page.postRaw("/invitation",
                           formBody({{"token", tokenFromMail(server->mails(), "t@example.com")},
                                     {"name", "Тимур"},
                                     {"password", "password-1"},
                                     {"confirm", "password-1"}}),
                           "application/x-www-form-urlencoded")
                  .status,
              200);
    ApiClient technician = server->client();
    technician.signIn("t@example.com");
    const json::object snapshot = owner->workspace().at("snapshot").as_object();
    // The first two cases set a key to the value it already has and are still refused, so the
    // right depends on what is addressed and not on whether anything would change.
    const std::pair<json::object, int> cases[] = {
        {keySet("organizationProfile", snapshot.at("organizationProfile"),
                snapshot.at("organizationProfile")),
         403},
        {keySet("bookingSettings", snapshot.at("bookingSettings"), snapshot.at("bookingSettings")), 403},
        {added("cashboxes", json::object{{"id", "cash-1"}}), 403},
        {added("payments", json::object{{"id", "pay-1"}}), 200},
        {added("orders", orderJson({.number = 1})), 200},
    };
    int n = 0;
    for (const auto& [change, status] : cases) {
        // The refused change rides with an allowed one: nothing of it is stored.
        const Reply r = send(technician, "op-role-000" + std::to_string(n++),
                             {added("catalog", json::object{{"id", "item-" + std::to_string(n)}}), change});
        EXPECT_EQ(r.status, status) << serializeJson(change);
        if (status == 403) {
            EXPECT_EQ(r.json().at("error"), "Недостаточно прав для этого изменения.");
        }
    }
    // Starts at 1 and rises only for the two accepted cases, payments and orders. The catalog
    // items sent along with the three refused changes must therefore not have been stored.
    EXPECT_EQ(owner->workspace().at("version"), 3);
    // The same cashbox change passes for the owner, which shows that the technician was refused
    // for the role and not for the record.
    EXPECT_EQ(send("op-owner-0001", {added("cashboxes", json::object{{"id", "cash-1"}})}).status, 200);

    ASSERT_TRUE(server->store().setSuspended(orgId(), true));
    // Suspension outranks the role: even the owner may no longer change anything through
    // operations.
    EXPECT_EQ(send("op-suspended-1", {added("catalog", json::object{{"id", "item-x"}})}).status, 403);
}

// Desks in one shop may share an address, so 16 clients with 4 polls each, 64 requests in all,
// must get through without a single refusal.
TEST_P(OperationsTest, SixteenDesksBehindOneAddressPollTheChanges) {
    constexpr int kDesks = 16;
    // Atomic because all the threads add to it. Failures are counted here and asserted once after
    // the joins.
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kDesks; ++i)
        threads.emplace_back([&] {
            ApiClient c = desk("127.0.0.9");
            for (int poll = 0; poll < 4; ++poll)
                if (c.get("/api/v1/workspace/changes?since=1").status != 200)
                    ++refused;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(refused.load(), 0);
    // since must be a whole number that is not negative; an empty value is refused too and not
    // taken as 0.
    for (const std::string bad : {"", "x", "-1", "1.5"})
        EXPECT_EQ(owner->get("/api/v1/workspace/changes?since=" + bad).status, 400) << bad;
}

// Only tests declared for this fixture run with the short log; those declared for OperationsTest
// are not repeated here.
class ShortLogTest : public OperationsTest {
    void configure(Config& c) override { c.logKeepDays = 1; }
};

TEST_P(ShortLogTest, TheLogIsPrunedPastItsDaysAndCatchUpFromBeforeThatReloads) {
    const std::int64_t v = putOrders({});
    ASSERT_EQ(send("op-old-000001", {added("catalog", json::object{{"id", "item-1"}})}).status, 200);
    // Two days in seconds, past the one day the log is kept, so the first operation has expired by
    // the time the second is sent.
    server->clock().advance(2 * 86400);
    ASSERT_EQ(send("op-new-000001", {added("catalog", json::object{{"id", "item-2"}})}).status, 200);
    EXPECT_EQ(changesSince(v), (json::object{{"version", v + 2}, {"reload", true}}));
    // The entry for v + 1 is gone, but a client already at v + 1 does not need it: it still gets
    // the one change of v + 2 without a reload.
    EXPECT_EQ(changesSince(v + 1).at("changes").as_array().size(), 1u);
    // A pruned operation id is forgotten: sent again, it is a new operation (here refused on its fact).
    EXPECT_EQ(send("op-old-000001", {added("catalog", json::object{{"id", "item-1"}})}).status, 409);
}

// Both fixtures need their own instantiation, since the derived one does not inherit its base's.
INSTANTIATE_TEST_SUITE_P(Backends, OperationsTest, kBackends, backendName);
INSTANTIATE_TEST_SUITE_P(Backends, ShortLogTest, kBackends, backendName);

// An existing database at the previous schema keeps its workspace and history, and operations apply to it.
class WorkspaceUpgradeTest : public ::testing::TestWithParam<Backend> {};

TEST_P(WorkspaceUpgradeTest, TheCurrentVersionBecomesRowsThatAssembleToTheSameDocument) {
    VELDORN_REQUIRE_BACKEND(GetParam());
    const TestDatabase database(GetParam());
    std::unique_ptr<db::Connection> c;
    if (const auto file = sqliteFileOf(database.url()))
        c = std::make_unique<db::SqliteConnection>(*file, std::make_shared<std::mutex>());
    else
        c = std::make_unique<db::PostgresConnection>(database.url());
    // Stops at schema 3 so that the inserts below meet the old tables. The result counts the
    // migrations applied, which is why the store later reports the latest version minus 3.
    ASSERT_EQ(db::migrate(*c, 3), 3);
    // Written by hand with spaces after the colons, so the exact comparison after the upgrade
    // shows whether the stored text was kept as it was. It also holds zNotes, whose elements are
    // plain numbers and not records with ids.
    const std::string current = "{\"orders\": [" + serializeJson(orderJson({.number = 2})) + ", " +
                                serializeJson(orderJson({.number = 1})) +
                                "], \"organizationProfile\": {\"name\": \"Лев\"}, \"catalog\": [], "
                                "\"zNotes\": [1, 2], \"payments\": [{\"id\": \"p\"}]}";
    c->query("INSERT INTO organizations (id, slug, suspended, created_at) VALUES ('org-1', 'lev', 0, 0)");
    c->query("INSERT INTO workspaces (org_id, version) VALUES ('org-1', 7)");
    // Version 7 is current and 6 is history. The upgrade has to turn only the current one into
    // rows while both stay in the list of versions.
    c->query("INSERT INTO workspace_versions (org_id, version, snapshot, saved_at, saved_by) VALUES "
             "('org-1', 6, '{\"orders\": []}', 0, 'u'), ('org-1', 7, ?, 0, 'u')",
             {std::string_view(current)});

    const auto store = Store::open(database.url(), 2);
    ASSERT_EQ(store->migrate(), db::latestSchemaVersion() - 3);
    EXPECT_EQ(store->loadWorkspace("org-1")->snapshot, current);
    EXPECT_EQ(store->listVersions("org-1").size(), 2u);
    // Reads the rows directly through the connection opened before the upgrade, since
    // loadWorkspace above does not show by itself that the rows are right. Parsing both sides
    // first removes differences of spacing.
    EXPECT_EQ(serializeJson(parseJson(rows::assembleDocument(*c, "org-1"))),
              serializeJson(parseJson(current)));

    const json::object edited = orderJson({.number = 1, .device = "Pixel"});
    const Operation op = readOperation(serializeJson(
        json::object{{"operationId", "op-upgrade-01"},
                     {"changes", json::array{replaced("orders", edited, orderJson({.number = 1}))}}}));
    EXPECT_EQ(store->applyOperation("org-1", op, "u", 0, 365).outcome, OperationResult::Outcome::Applied);
    json::value expected = parseJson(current);
    // Order 1 is second in the stored document, so index 1 is the place the replaced record must
    // keep.
    expected.as_object()["orders"].as_array()[1] = edited;
    const auto loaded = store->loadWorkspace("org-1");
    EXPECT_EQ(loaded->version, 8);
    EXPECT_EQ(serializeJson(parseJson(loaded->snapshot)), serializeJson(expected));
    // The list of changes begins with the operation that led from 7 to 8. A client at 7 can follow
    // it, while one at 6 predates the list and has to reload.
    EXPECT_TRUE(store->changesSince("org-1", 6).reload);
    EXPECT_FALSE(store->changesSince("org-1", 7).reload);
}

INSTANTIATE_TEST_SUITE_P(Backends, WorkspaceUpgradeTest, kBackends, backendName);

} // namespace
} // namespace veldorn::server::testing
