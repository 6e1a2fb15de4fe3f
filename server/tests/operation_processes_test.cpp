// Record operations against real veldorn-server processes: two of them on one PostgreSQL, and one
// killed with SIGKILL while operations stream in.
#include "child_server.h"
#include "storage/sqlite_connection.h"
#include "test_support.h"

#include <barrier>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <set>

namespace veldorn::server::testing {
namespace {

// A desk sending operations the way the desktop client does: the session cookie, JSON bodies.
class OperationDesk {
public:
    OperationDesk(int port, const std::string& cookie) : m_http("127.0.0.1", port) {
        m_http.set_read_timeout(30);
        m_http.set_write_timeout(30);
        m_headers = {{"Cookie", cookie}, {"Accept", "application/json"}};
    }
    httplib::Result send(const std::string& operationId, const json::array& changes) {
        return m_http.Post("/api/v1/workspace/operations", m_headers,
                           serializeJson(json::object{{"operationId", operationId}, {"changes", changes}}),
                           "application/json");
    }
    httplib::Result get(const std::string& path) { return m_http.Get(path, m_headers); }

private:
    httplib::Client m_http;
    httplib::Headers m_headers;
};

json::object orderReplaced(const json::object& record, const json::object& expect) {
    return json::object{{"collection", "orders"},
                        {"action", "replace"},
                        {"id", record.at("id")},
                        {"record", record},
                        {"expect", expect}};
}

json::object orderAdded(json::object record) {
    record.erase("number"); // the server gives the number
    return json::object{
        {"collection", "orders"}, {"action", "add"}, {"id", record.at("id")}, {"record", record}};
}

json::object withMalfunction(json::object order, const std::string& text) {
    order["malfunction"] = text;
    return order;
}

// What a 200 said about an operation.
struct OperationAnswer {
    std::string id;
    std::int64_t version = 0;
    bool applied = false;
    std::string numbers;
};

OperationAnswer answerOf(const std::string& id, const std::string& body) {
    const json::value v = parseJson(body);
    return {id, v.at("version").to_number<std::int64_t>(), v.at("applied").as_bool(),
            serializeJson(v.at("numbers"))};
}

// The document of `orders` stored by a whole-document save; its version.
std::int64_t putOrdersThrough(ApiClient& client, json::array orders) {
    const json::object ws = client.workspace();
    json::object snapshot = ws.at("snapshot").as_object();
    snapshot["orders"] = std::move(orders);
    const Reply r =
        client.put("/api/v1/workspace", json::object{{"snapshot", snapshot}, {"version", ws.at("version")}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.status == 200 ? r.json().at("version").to_number<std::int64_t>() : -1;
}

// The changes after `since`, grouped by version, each group with its operation id.
struct VersionChanges {
    std::string operationId;
    std::vector<json::object> changes;
};
std::map<std::int64_t, VersionChanges> groupedByVersion(const json::value& answer) {
    std::map<std::int64_t, VersionChanges> out;
    for (const json::value& change : answer.at("changes").as_array()) {
        VersionChanges& group = out[change.at("version").to_number<std::int64_t>()];
        const std::string id(change.at("operationId").as_string());
        EXPECT_TRUE(group.operationId.empty() || group.operationId == id) << "two operations at one version";
        group.operationId = id;
        group.changes.push_back(change.as_object());
    }
    return out;
}

std::string serverLog(const TestDatabase& database, const std::string& name) {
    return database.folder() + "/" + name + ".log";
}

class TwoProcessesTest : public ::testing::Test {
protected:
    void SetUp() override { VELDORN_REQUIRE_BACKEND(Backend::Postgres); }
};

// Two servers on one database take operations at once: desks on different orders (none refused),
// one operation id sent to both at the same moment (applied by one, answered "applied before" by the
// other), and one order edited from both (each edit on the one before it, none lost). Every applied
// operation has a version of its own, and catch-up from either server is the same.
TEST_F(TwoProcessesTest, EveryOperationLandsOnceAndBothCatchUpAlike) {
    TestDatabase database(Backend::Postgres);
    const auto start = [&](const std::string& name) {
        std::filesystem::create_directories(database.folder() + "/" + name);
        return std::make_unique<ChildServer>(
            VELDORN_SERVER_BINARY,
            std::vector<std::string>{"--data-dir", database.folder() + "/" + name, "--database",
                                     database.url(), "--threads", "8"},
            serverLog(database, name));
    };
    const auto a = start("a");
    const auto b = start("b");
    const int ports[2] = {a->port(), b->port()};

    ApiClient owner(a->port());
    owner.signUp("Вера", "vera@example.com");
    const std::string cookie = *owner.cookie();
    constexpr int kWritersEach = 3;
    constexpr int kEdits = 12;
    constexpr int kSharedIds = 8;
    constexpr int kContestedEach = 10;
    constexpr std::int64_t kContestedNumber = 100;
    json::array seed;
    for (int n = 1; n <= 2 * kWritersEach; ++n)
        seed.push_back(orderJson({.number = n}));
    seed.push_back(orderJson({.number = kContestedNumber}));
    const std::int64_t v0 = putOrdersThrough(owner, seed);
    ASSERT_GT(v0, 0);

    std::mutex mutex;
    std::vector<OperationAnswer> answers;
    std::vector<std::string> faults;
    const auto record = [&](const std::string& id, const httplib::Result& r) {
        std::lock_guard lock(mutex);
        if (r && r->status == 200)
            answers.push_back(answerOf(id, r->body));
        else
            faults.push_back(id + ": " + (r ? std::to_string(r->status) + " " + r->body : "no answer"));
        return r && r->status == 200;
    };
    std::barrier together(2);
    std::vector<std::thread> threads;
    for (int side = 0; side < 2; ++side) {
        for (int w = 0; w < kWritersEach; ++w)
            threads.emplace_back([&, side, w] {
                OperationDesk desk(ports[side], cookie);
                json::object held = orderJson({.number = 1 + side * kWritersEach + w});
                for (int e = 0; e < kEdits; ++e) {
                    const std::string id =
                        "own-" + std::to_string(side) + "-" + std::to_string(w) + "-" + std::to_string(e);
                    json::object next = withMalfunction(held, id);
                    if (!record(id, desk.send(id, {orderReplaced(next, held)})))
                        return;
                    held = std::move(next);
                }
            });
        // The same ids from both sides at the same moment.
        threads.emplace_back([&, side] {
            OperationDesk desk(ports[side], cookie);
            for (int k = 0; k < kSharedIds; ++k) {
                const std::string id = "shared-" + std::to_string(k) + "-op";
                const json::array changes{
                    orderAdded(orderJson({.number = 1000 + k, .id = "order-shared-" + std::to_string(k)}))};
                together.arrive_and_wait();
                record(id, desk.send(id, changes));
            }
        });
        // Both sides edit one order, each edit counting on the one it saw; a refusal rebases on the
        // record it carries and resends under the same id.
        threads.emplace_back([&, side] {
            OperationDesk desk(ports[side], cookie);
            json::object held = orderJson({.number = kContestedNumber});
            int count = 0;
            for (int e = 0; e < kContestedEach; ++e) {
                const std::string id = "contested-" + std::to_string(side) + "-" + std::to_string(e);
                for (int attempt = 0;; ++attempt) {
                    json::object next = withMalfunction(held, "count " + std::to_string(count + 1));
                    const auto r = desk.send(id, {orderReplaced(next, held)});
                    if (r && r->status == 409 && attempt < 200) {
                        held = parseJson(r->body).at("conflict").at("current").as_object();
                        const std::string text(held.at("malfunction").as_string());
                        count = text.starts_with("count ") ? std::stoi(text.substr(6)) : 0;
                        continue;
                    }
                    if (!record(id, r))
                        return;
                    held = std::move(next);
                    ++count;
                    break;
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(faults.empty()) << faults.front();

    // Each id answered once, applied; a shared id twice, applied by one side, at one version.
    std::map<std::string, std::vector<OperationAnswer>> byId;
    for (const OperationAnswer& answer : answers)
        byId[answer.id].push_back(answer);
    std::map<std::int64_t, std::string> appliedAt;
    for (const auto& [id, list] : byId) {
        if (id.starts_with("shared-")) {
            ASSERT_EQ(list.size(), 2u) << id;
            EXPECT_NE(list[0].applied, list[1].applied) << id;
            EXPECT_EQ(list[0].version, list[1].version) << id;
            EXPECT_EQ(list[0].numbers, list[1].numbers) << id;
        } else {
            ASSERT_EQ(list.size(), 1u) << id;
            EXPECT_TRUE(list[0].applied) << id;
        }
        const auto applied = std::find_if(list.begin(), list.end(), [](const auto& x) { return x.applied; });
        ASSERT_NE(applied, list.end()) << id;
        EXPECT_TRUE(appliedAt.emplace(applied->version, id).second)
            << "version " << applied->version << " given to " << id << " and " << appliedAt[applied->version];
    }
    const std::int64_t operations = 2 * kWritersEach * kEdits + kSharedIds + 2 * kContestedEach;
    ASSERT_EQ(static_cast<std::int64_t>(appliedAt.size()), operations);
    EXPECT_EQ(appliedAt.begin()->first, v0 + 1);
    EXPECT_EQ(appliedAt.rbegin()->first, v0 + operations);

    // Catch-up from either server: the same bytes, each version the operation that applied there.
    const std::string since = "/api/v1/workspace/changes?since=" + std::to_string(v0);
    const auto fromA = OperationDesk(a->port(), cookie).get(since);
    const auto fromB = OperationDesk(b->port(), cookie).get(since);
    ASSERT_TRUE(fromA && fromB);
    ASSERT_EQ(fromA->status, 200) << fromA->body;
    EXPECT_EQ(fromA->body, fromB->body);
    const json::value caughtUp = parseJson(fromB->body);
    EXPECT_EQ(caughtUp.at("version"), v0 + operations);
    const auto groups = groupedByVersion(caughtUp);
    ASSERT_EQ(groups.size(), appliedAt.size());
    std::vector<int> counts;
    for (const auto& [version, group] : groups) {
        EXPECT_EQ(group.operationId, appliedAt[version]) << version;
        ASSERT_EQ(group.changes.size(), 1u) << version;
        const json::object& change = group.changes.front();
        if (change.at("id").as_string() == "order-" + std::to_string(kContestedNumber)) {
            const std::string text(change.at("record").at("malfunction").as_string());
            counts.push_back(std::stoi(text.substr(6)));
        }
    }
    // No edit of the shared order was made on a record another had already replaced.
    std::vector<int> expected(2 * kContestedEach);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(counts, expected);

    // Both servers load the same document: the last edit of each order, each shared order once.
    ApiClient viaB(b->port());
    viaB.setCookie(cookie);
    const json::object document = viaB.workspace();
    EXPECT_EQ(document, owner.workspace());
    std::set<std::string> ids;
    std::set<std::int64_t> numbers;
    for (const json::value& order : document.at("snapshot").at("orders").as_array()) {
        EXPECT_TRUE(ids.insert(std::string(order.at("id").as_string())).second) << order.at("id");
        EXPECT_TRUE(numbers.insert(order.at("number").to_number<std::int64_t>()).second)
            << order.at("number");
        const std::string id(order.at("id").as_string());
        const std::int64_t n = order.at("number").to_number<std::int64_t>();
        if (n <= 2 * kWritersEach) {
            EXPECT_EQ(order.at("malfunction").as_string(), "own-" + std::to_string((n - 1) / kWritersEach) +
                                                               "-" + std::to_string((n - 1) % kWritersEach) +
                                                               "-" + std::to_string(kEdits - 1))
                << id;
        }
    }
    EXPECT_EQ(ids.size(), seed.size() + kSharedIds);
}

class OperationCrashTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override { VELDORN_REQUIRE_BACKEND(GetParam()); }
};

// Desks stream operations of three changes each (two of their own orders edited, one order added)
// while the server is killed at random moments. An operation whose answer was lost is sent again
// under its id after the restart, as the client does. In the end every answered operation is in the
// log once, at its version, with all three of its changes, and the document holds each once.
TEST_P(OperationCrashTest, AnsweredOperationsAreThereOnceAndWholeAfterKillNine) {
    constexpr int kRounds = 12;
    constexpr int kDesks = 4;
    TestDatabase database(GetParam());
    std::mt19937 random(std::random_device{}());

    struct Desk {
        json::object first, second;
        int next = 0;
        std::string pendingId; // sent, answer not seen
        json::array pending;
        json::array lastSent;
    };
    std::vector<Desk> desks(kDesks);
    for (int d = 0; d < kDesks; ++d) {
        desks[d].first = orderJson({.number = 2 * d + 1});
        desks[d].second = orderJson({.number = 2 * d + 2});
    }
    std::mutex mutex;
    std::vector<OperationAnswer> answers;
    std::map<std::string, json::array> sent;
    std::vector<std::string> faults;
    std::string cookie;
    std::int64_t v0 = 0;
    // Sends the desk's pending operation (making the next one when none is pending); false once the
    // server is gone.
    const auto sendNext = [&](OperationDesk& http, Desk& desk, int d) {
        if (desk.pendingId.empty()) {
            const std::string id = "crash-" + std::to_string(d) + "-" + std::to_string(desk.next++);
            desk.pendingId = id;
            desk.pending = {orderReplaced(withMalfunction(desk.first, id), desk.first),
                            orderReplaced(withMalfunction(desk.second, id), desk.second),
                            orderAdded(withMalfunction(orderJson({.number = 1, .id = "order-" + id}), id))};
        }
        const auto r = http.send(desk.pendingId, desk.pending);
        if (!r)
            return false; // killed mid-request: the outcome is unknown until the resend
        std::lock_guard lock(mutex);
        if (r->status != 200) {
            faults.push_back(desk.pendingId + ": " + std::to_string(r->status) + " " + r->body);
            return false;
        }
        answers.push_back(answerOf(desk.pendingId, r->body));
        sent[desk.pendingId] = desk.pending;
        desk.first = desk.pending[0].at("record").as_object();
        desk.second = desk.pending[1].at("record").as_object();
        desk.pendingId.clear();
        return true;
    };
    const auto startServer = [&](int round) {
        return std::make_unique<ChildServer>(VELDORN_SERVER_BINARY,
                                             std::vector<std::string>{"--data-dir", database.folder(),
                                                                      "--database", database.url(),
                                                                      "--threads", "8"},
                                             serverLog(database, "ops-" + std::to_string(round)));
    };

    for (int round = 0; round < kRounds; ++round) {
        const auto child = startServer(round);
        if (round == 0) {
            ApiClient owner(child->port());
            owner.signUp("Глеб", "gleb@example.com");
            cookie = *owner.cookie();
            json::array seed;
            for (const Desk& desk : desks) {
                seed.push_back(desk.first);
                seed.push_back(desk.second);
            }
            v0 = putOrdersThrough(owner, seed);
            ASSERT_GT(v0, 0);
        }
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        const std::size_t answeredBefore = [&] {
            std::lock_guard lock(mutex);
            return answers.size();
        }();
        for (int d = 0; d < kDesks; ++d)
            threads.emplace_back([&, d] {
                OperationDesk http(child->port(), cookie);
                while (!stop && sendNext(http, desks[d], d)) {
                }
            });
        // The kill falls inside a stream of operations: after this round's first answer (a slow build,
        // such as the sanitizers', may take a while to answer the first), then a random while more.
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             std::chrono::steady_clock::now() < deadline;
             std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
            std::lock_guard lock(mutex);
            if (answers.size() > answeredBefore || !faults.empty())
                break;
        }
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 250)(random)));
        child->kill();
        stop = true;
        for (auto& t : threads)
            t.join();
        ASSERT_TRUE(faults.empty()) << faults.front();
    }

    const auto child = startServer(kRounds);
    for (int d = 0; d < kDesks; ++d) {
        OperationDesk http(child->port(), cookie);
        if (!desks[d].pendingId.empty()) {
            ASSERT_TRUE(sendNext(http, desks[d], d));
        }
    }
    ASSERT_TRUE(faults.empty()) << faults.front();
    ASSERT_GT(answers.size(), static_cast<std::size_t>(kRounds));

    std::map<std::string, std::int64_t> versionOf;
    for (const OperationAnswer& answer : answers)
        EXPECT_TRUE(versionOf.emplace(answer.id, answer.version).second) << answer.id << " answered twice";
    ApiClient reader(child->port());
    reader.setCookie(cookie);
    const Reply caughtUp = reader.get("/api/v1/workspace/changes?since=" + std::to_string(v0));
    ASSERT_EQ(caughtUp.status, 200) << caughtUp.body;
    const auto groups = groupedByVersion(caughtUp.json());
    // One version per operation, no other: nothing applied twice and nothing stored half.
    EXPECT_EQ(caughtUp.json().at("version"), v0 + static_cast<std::int64_t>(answers.size()));
    ASSERT_EQ(groups.size(), answers.size());
    for (const auto& [id, version] : versionOf) {
        const auto group = groups.find(version);
        ASSERT_NE(group, groups.end()) << id << " answered at " << version << " is not in the log";
        EXPECT_EQ(group->second.operationId, id);
        const json::array& changes = sent.at(id);
        ASSERT_EQ(group->second.changes.size(), changes.size()) << id;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            const json::object& stored = group->second.changes[i];
            EXPECT_EQ(stored.at("action"), changes[i].at("action")) << id;
            EXPECT_EQ(stored.at("id"), changes[i].at("id")) << id;
            json::object record = stored.at("record").as_object();
            if (changes[i].at("action") == "add")
                record.erase("number");
            EXPECT_EQ(record, changes[i].at("record")) << id << " change " << i;
        }
    }

    const json::object document = reader.workspace();
    std::set<std::string> ids;
    std::set<std::int64_t> numbers;
    for (const json::value& order : document.at("snapshot").at("orders").as_array()) {
        EXPECT_TRUE(ids.insert(std::string(order.at("id").as_string())).second) << order.at("id");
        EXPECT_TRUE(numbers.insert(order.at("number").to_number<std::int64_t>()).second)
            << order.at("number");
    }
    EXPECT_EQ(ids.size(), 2 * kDesks + answers.size());
    for (const Desk& desk : desks)
        for (const json::object& own : {desk.first, desk.second})
            EXPECT_TRUE(ids.contains(std::string(own.at("id").as_string())));
    const auto& orders = document.at("snapshot").at("orders").as_array();
    for (const Desk& desk : desks) {
        const auto found = std::find_if(orders.begin(), orders.end(), [&](const json::value& o) {
            return o.at("id") == desk.first.at("id");
        });
        ASSERT_NE(found, orders.end());
        EXPECT_EQ(*found, desk.first);
    }
    if (GetParam() == Backend::Sqlite) {
        db::SqliteConnection connection(database.url().substr(7), std::make_shared<std::mutex>());
        EXPECT_EQ(connection.query("PRAGMA integrity_check").rows.at(0).text(0), "ok");
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, OperationCrashTest, kBackends, backendName);

} // namespace
} // namespace veldorn::server::testing
