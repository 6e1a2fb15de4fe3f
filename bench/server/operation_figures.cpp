// Sixteen desks saving at once against a running veldorn-server on SQLite, both roads in one run, then
// catch-up and a year of record history:
//   veldorn-server-operation-figures URL DATABASE_FILE ORDERS SECONDS YEAR_OPERATIONS
// 1. Sixteen desks save the whole document (PUT) for SECONDS, each under the newest version any of
//    them saw (the best case of that road): saves a second, refusals.
// 2. Sixteen desks save different orders as record operations for SECONDS: saves a second, refusals.
// 3. The same desks go on until YEAR_OPERATIONS operations of one order each are stored (73,000: a
//    year of a busy shop): the database's growth, and the time of one order's history read newest
//    first (by organisation, collection and record id, as the history will ask).
// 4. Catch-up with 10 changes since the held version: answer bytes and the time of its answer.
#include "storage/sqlite_connection.h"
#include "veldorn/domain/json.h"
#include "workspace_generator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <httplib.h>
#include <iostream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;
namespace json = veldorn::json;
constexpr int kDesks = 16;

double msSince(Steady::time_point from) {
    return std::chrono::duration<double, std::milli>(Steady::now() - from).count();
}

double medianOf(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

std::int64_t pagesInUseBytes(veldorn::server::db::Connection& c) {
    const auto pages = c.query("PRAGMA page_count").rows.at(0).integer(0);
    const auto free = c.query("PRAGMA freelist_count").rows.at(0).integer(0);
    const auto size = c.query("PRAGMA page_size").rows.at(0).integer(0);
    return (pages - free) * size;
}

struct Target {
    std::string host;
    int port = 0;
};

std::unique_ptr<httplib::Client> clientOf(const Target& t) {
    auto c = std::make_unique<httplib::Client>(t.host, t.port);
    c->set_keep_alive(true);
    c->set_read_timeout(600);
    c->set_write_timeout(600);
    return c;
}

// What a phase of sixteen desks did.
struct DeskTally {
    std::mutex mutex;
    std::int64_t saved = 0;
    std::int64_t refused = 0;
    std::vector<double> answerMs;
    std::string firstRefusal;

    void add(bool ok, double ms, const std::string& refusal) {
        std::lock_guard lock(mutex);
        answerMs.push_back(ms);
        if (ok) {
            ++saved;
        } else {
            if (refused++ == 0)
                firstRefusal = refusal;
        }
    }
    void print(const char* road, double seconds) {
        std::printf(
            "%-22s %.1f saves/s (%lld in %.1f s), refused %lld; answer median %.1f ms, p99 %.1f ms%s%s\n",
            road, static_cast<double>(saved) / seconds, static_cast<long long>(saved), seconds,
            static_cast<long long>(refused), medianOf(answerMs), percentile(answerMs, 0.99),
            firstRefusal.empty() ? "" : "; first refusal: ", firstRefusal.substr(0, 160).c_str());
    }
};

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as it is made
    if (argc != 6) {
        std::cerr
            << "usage: veldorn-server-operation-figures URL DATABASE_FILE ORDERS SECONDS YEAR_OPERATIONS\n";
        return 2;
    }
    const std::string url = argv[1];
    const std::string rest = url.substr(url.find("//") + 2);
    const Target target{rest.substr(0, rest.rfind(':')), std::stoi(rest.substr(rest.rfind(':') + 1))};
    const std::string databaseFile = argv[2];
    veldorn::server::db::SqliteConnection database(databaseFile, std::make_shared<std::mutex>());
    const std::size_t orderCount = std::stoul(argv[3]);
    const double seconds = std::stod(argv[4]);
    const std::int64_t yearOperations = std::stoll(argv[5]);

    const std::string documentText = [&] {
        const json::value answer = veldorn::parseJson(veldorn::bench::generateWorkspaceAnswer(orderCount));
        return veldorn::serializeJson(answer.at("snapshot"));
    }();
    // On the default storage: the desks copy records on their threads, and a parsed value's own
    // storage is not for sharing between threads.
    const json::array orders(veldorn::parseJson(documentText).at("orders").as_array(), json::storage_ptr());

    auto http = clientOf(target);
    const auto signUp =
        http->Post("/api/v1/auth/sign-up",
                   "{\"name\":\"Замер\",\"email\":\"desks-" + std::to_string(std::random_device{}()) +
                       "@example.com\",\"password\":\"password-1\"}",
                   "application/json");
    if (!signUp || signUp->status != 201) {
        std::cerr << "sign-up failed\n";
        return 1;
    }
    const std::string setCookie = signUp->get_header_value("Set-Cookie");
    const httplib::Headers headers{{"Cookie", setCookie.substr(0, setCookie.find(';'))}};
    std::atomic<std::int64_t> latest{1};

    // A whole-document save of the generated document under `version`, streamed from the one text.
    const auto putDocument = [&](httplib::Client& c, std::int64_t version) {
        const std::string tail = ",\"version\":" + std::to_string(version) + "}";
        static const std::string head = "{\"snapshot\":";
        const std::size_t length = head.size() + documentText.size() + tail.size();
        return c.Put(
            "/api/v1/workspace", headers, length,
            [&, tail](std::size_t offset, std::size_t size, httplib::DataSink& sink) {
                std::size_t end = std::min(length, offset + size);
                while (offset < end) {
                    const std::string_view part =
                        offset < head.size() ? std::string_view(head).substr(offset)
                        : offset < head.size() + documentText.size()
                            ? std::string_view(documentText).substr(offset - head.size())
                            : std::string_view(tail).substr(offset - head.size() - documentText.size());
                    const std::size_t n =
                        std::min<std::size_t>(part.size(), std::min<std::size_t>(end - offset, 1 << 20));
                    sink.write(part.data(), n);
                    offset += n;
                }
                return true;
            },
            "application/json");
    };
    {
        const auto first = putDocument(*http, 1);
        if (!first || first->status != 200) {
            std::cerr << "first save failed: " << (first ? first->body : "transport") << "\n";
            return 1;
        }
        latest = veldorn::parseJson(first->body).at("version").to_number<std::int64_t>();
    }
    std::string load;
    std::getline(std::ifstream("/proc/loadavg"), load);
    std::printf("%zu orders (%zu bytes of document), %d desks, %.0f s per road; load average at start: %s\n",
                orderCount, documentText.size(), kDesks, seconds, load.substr(0, 14).c_str());

    // 1. The whole-document road.
    {
        DeskTally tally;
        std::atomic<bool> stop{false};
        std::vector<std::thread> desks;
        const auto begin = Steady::now();
        for (int d = 0; d < kDesks; ++d)
            desks.emplace_back([&] {
                auto c = clientOf(target);
                while (!stop) {
                    const auto start = Steady::now();
                    const auto r = putDocument(*c, latest.load());
                    const double ms = msSince(start);
                    const bool ok = r && r->status == 200;
                    if (ok) {
                        const auto v = veldorn::parseJson(r->body).at("version").to_number<std::int64_t>();
                        std::int64_t seen = latest.load();
                        while (v > seen && !latest.compare_exchange_weak(seen, v)) {
                        }
                    }
                    tally.add(ok, ms,
                              r ? std::to_string(r->status) + " " + r->body : std::string("transport"));
                }
            });
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        stop = true;
        for (auto& t : desks)
            t.join();
        tally.print("whole-document PUT", msSince(begin) / 1000);
    }

    // 2 and 3. Record operations: desk d edits its own orders (d, d + 16, ...; 62 each, so that an order
    // gathers a history), each from the record it holds.
    constexpr std::size_t kOrdersPerDesk = 62;
    const std::int64_t usedBefore = pagesInUseBytes(database);
    const auto fileBefore = std::filesystem::file_size(databaseFile);
    std::atomic<std::int64_t> sent{0};
    std::vector<std::vector<json::value>> held(kDesks);
    for (int d = 0; d < kDesks; ++d)
        for (std::size_t k = 0; k < kOrdersPerDesk && d + k * kDesks < orders.size(); ++k)
            held[d].emplace_back(orders[d + k * kDesks], json::storage_ptr());
    const auto runDesks = [&](DeskTally& tally, const std::function<bool()>& more) {
        std::vector<std::thread> desks;
        for (int d = 0; d < kDesks; ++d)
            desks.emplace_back([&, d] {
                auto c = clientOf(target);
                for (std::size_t n = 0; more(); ++n) {
                    json::value& record = held[d][n % held[d].size()];
                    json::value next = record;
                    const std::int64_t serial = sent++;
                    next.as_object()["malfunction"] = "Правка " + std::to_string(serial);
                    const std::string body = veldorn::serializeJson(json::object{
                        {"operationId", "desk-" + std::to_string(d) + "-op-" + std::to_string(serial)},
                        {"changes", json::array{json::object{{"collection", "orders"},
                                                             {"action", "replace"},
                                                             {"id", record.at("id")},
                                                             {"record", next},
                                                             {"expect", record}}}}});
                    const auto start = Steady::now();
                    const auto r = c->Post("/api/v1/workspace/operations", headers, body, "application/json");
                    const double ms = msSince(start);
                    const bool ok =
                        r && r->status == 200 && veldorn::parseJson(r->body).at("applied").as_bool();
                    if (ok)
                        record = std::move(next);
                    tally.add(ok, ms,
                              r ? std::to_string(r->status) + " " + r->body : std::string("transport"));
                }
            });
        for (auto& t : desks)
            t.join();
    };
    {
        DeskTally tally;
        const auto begin = Steady::now();
        runDesks(tally, [&] { return msSince(begin) < seconds * 1000; });
        tally.print("record operations", msSince(begin) / 1000);
    }
    {
        DeskTally tally;
        const auto begin = Steady::now();
        runDesks(tally, [&] { return sent.load() < yearOperations; });
        tally.print("(the rest of the year)", msSince(begin) / 1000);
    }
    const std::int64_t operations = sent.load();
    const std::int64_t grown = pagesInUseBytes(database) - usedBefore;
    const auto fileGrown = static_cast<std::int64_t>(std::filesystem::file_size(databaseFile)) -
                           static_cast<std::int64_t>(fileBefore);
    std::printf(
        "a year: %lld operations of one order each: database grew %.1f MB in pages in use (%.0f bytes "
        "per operation), file %.1f MB\n",
        static_cast<long long>(operations), grown / 1e6, static_cast<double>(grown) / operations,
        fileGrown / 1e6);

    // One order's history, newest first, with who and when.
    const std::string orgId =
        database.query("SELECT org_id FROM workspace_operations ORDER BY version DESC LIMIT 1")
            .rows.at(0)
            .text(0);
    const std::string history =
        "SELECT c.version, c.action, c.before_value, c.after_value, o.member_id, o.applied_at "
        "FROM workspace_changes c JOIN workspace_operations o ON o.org_id = c.org_id AND o.version = "
        "c.version "
        "WHERE c.org_id = ? AND c.name = ? AND c.record_id = ? ORDER BY c.version DESC";
    for (const auto& row : database.query("EXPLAIN QUERY PLAN " + history, {orgId, "orders", "x"}).rows)
        std::printf("  plan: %s\n", row.text(3).c_str());
    std::vector<double> historyMs;
    std::size_t historyRows = 0;
    std::size_t historyBytes = 0;
    for (int d = 0; d < kDesks; ++d)
        for (std::size_t k = 0; k < held[d].size(); k += 7) {
            const std::string id(held[d][k].at("id").as_string());
            const auto start = Steady::now();
            const auto rows = database.query(history, {orgId, "orders", id});
            historyMs.push_back(msSince(start));
            historyRows += rows.rows.size();
            for (const auto& row : rows.rows)
                historyBytes += row.text(2).size() + row.text(3).size();
        }
    std::printf(
        "one order's history newest first: median %.2f ms, max %.2f ms over %zu orders of %.0f changes "
        "each (%.0f bytes read each)\n",
        medianOf(historyMs), *std::max_element(historyMs.begin(), historyMs.end()), historyMs.size(),
        static_cast<double>(historyRows) / historyMs.size(),
        static_cast<double>(historyBytes) / historyMs.size());

    // 4. Catch-up of the last 10 operations.
    {
        const auto now = http->Get("/api/v1/workspace/changes?since=0", headers);
        const std::int64_t version = veldorn::parseJson(now->body).at("version").to_number<std::int64_t>();
        const std::string path = "/api/v1/workspace/changes?since=" + std::to_string(version - 10);
        std::vector<double> ms;
        std::size_t bytes = 0;
        for (int i = 0; i < 41; ++i) {
            const auto start = Steady::now();
            const auto r = http->Get(path, headers);
            ms.push_back(msSince(start));
            if (!r || r->status != 200 || r->body.find("\"reload\"") != std::string::npos) {
                std::cerr << "catch-up failed\n";
                return 1;
            }
            bytes = r->body.size();
        }
        std::printf("catch-up of 10 changes: %zu bytes, answer on loopback median %.2f ms, max %.2f ms\n",
                    bytes, medianOf(ms), *std::max_element(ms.begin(), ms.end()));
    }
    return 0;
}
