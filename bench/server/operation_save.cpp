// One edited order saved two ways against a running veldorn-server on SQLite, in the same run: as a
// record operation and as the whole-document PUT, rounds alternating which goes first.
//   veldorn-server-operation-save URL DATABASE_FILE ORDERS ROUNDS [put-only]
// put-only: the whole-document saves alone, for a server built before record operations.
// Prints per road: the loopback time of the save's answer (median, min, max), the bytes sent, the
// database's growth per save (pages in use), and the time of the first gzip load of the version the
// save made (assembled from the rows after an operation; the stored bytes after a PUT).
#include "storage/sqlite_connection.h"
#include "veldorn/domain/json.h"
#include "workspace_generator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <httplib.h>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;
namespace json = veldorn::json;

double millisSince(Steady::time_point from) {
    return std::chrono::duration<double, std::milli>(Steady::now() - from).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Bytes of the database in use (pages not on the free list), as a reader sees it.
std::int64_t bytesInUse(veldorn::server::db::Connection& c) {
    const auto pages = c.query("PRAGMA page_count").rows.at(0).integer(0);
    const auto free = c.query("PRAGMA freelist_count").rows.at(0).integer(0);
    const auto size = c.query("PRAGMA page_size").rows.at(0).integer(0);
    return (pages - free) * size;
}

// Bytes of what saves keep: the versions stored whole and the log of operations and their changes.
std::int64_t keptBytes(veldorn::server::db::Connection& c) {
    if (c.query("SELECT 1 FROM sqlite_master WHERE name = 'workspace_changes'").rows.empty())
        return c.query("SELECT COALESCE(SUM(LENGTH(snapshot)), 0) FROM workspace_versions")
            .rows.at(0)
            .integer(0);
    return c
        .query("SELECT (SELECT COALESCE(SUM(LENGTH(snapshot)), 0) FROM workspace_versions) + "
               "(SELECT COALESCE(SUM(LENGTH(name) + LENGTH(record_id) + LENGTH(action) + "
               "COALESCE(LENGTH(before_value), 0) + COALESCE(LENGTH(after_value), 0) + 40), 0) "
               "FROM workspace_changes) + "
               "(SELECT COALESCE(SUM(LENGTH(operation_id) + LENGTH(member_id) + LENGTH(numbers) + 40), 0) "
               "FROM workspace_operations)")
        .rows.at(0)
        .integer(0);
}

struct Road {
    const char* name;
    std::vector<double> answerMs;
    std::vector<double> firstLoadMs;
    std::vector<double> sentBytes;
    std::vector<double> grownBytes;
    std::vector<double> keptBytes;

    void print() const {
        std::printf(
            "%-10s answer median %.1f ms (min %.1f, max %.1f); sent median %.0f bytes; database growth "
            "median %.0f bytes per save (pages in use), kept history median %.0f bytes per save; first gzip "
            "load "
            "after it median %.1f ms\n",
            name, median(answerMs), *std::min_element(answerMs.begin(), answerMs.end()),
            *std::max_element(answerMs.begin(), answerMs.end()), median(sentBytes), median(grownBytes),
            median(keptBytes), median(firstLoadMs));
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && !(argc == 6 && std::string(argv[5]) == "put-only")) {
        std::cerr << "usage: veldorn-server-operation-save URL DATABASE_FILE ORDERS ROUNDS [put-only]\n";
        return 2;
    }
    const std::string url = argv[1];
    const std::string rest = url.substr(url.find("//") + 2);
    httplib::Client http(rest.substr(0, rest.rfind(':')), std::stoi(rest.substr(rest.rfind(':') + 1)));
    http.set_keep_alive(true);
    http.set_read_timeout(300);
    http.set_write_timeout(300);
    veldorn::server::db::SqliteConnection database(argv[2], std::make_shared<std::mutex>());
    const std::size_t orders = std::stoul(argv[3]);
    const int rounds = std::stoi(argv[4]);
    const bool putOnly = argc == 6;

    json::value document = veldorn::parseJson(veldorn::bench::generateWorkspaceAnswer(orders)).at("snapshot");
    const auto signUp =
        http.Post("/api/v1/auth/sign-up",
                  "{\"name\":\"Замер\",\"email\":\"ops-" + std::to_string(std::random_device{}()) +
                      "@example.com\",\"password\":\"password-1\"}",
                  "application/json");
    if (!signUp || signUp->status != 201) {
        std::cerr << "sign-up failed\n";
        return 1;
    }
    const std::string setCookie = signUp->get_header_value("Set-Cookie");
    const httplib::Headers headers{{"Cookie", setCookie.substr(0, setCookie.find(';'))}};
    const httplib::Headers gzipHeaders{{"Cookie", setCookie.substr(0, setCookie.find(';'))},
                                       {"Accept-Encoding", "gzip"}};
    std::int64_t version = 1;
    const auto put = [&] {
        const std::string body = "{\"snapshot\":" + veldorn::serializeJson(document) +
                                 ",\"version\":" + std::to_string(version) + "}";
        const auto begin = Steady::now();
        const auto r = http.Put("/api/v1/workspace", headers, body, "application/json");
        const double ms = millisSince(begin);
        if (!r || r->status != 200)
            throw std::runtime_error("PUT failed: " + (r ? r->body : std::string("transport")));
        version = veldorn::parseJson(r->body).at("version").to_number<std::int64_t>();
        return std::pair{ms, static_cast<double>(body.size())};
    };
    (void)put();

    Road operations{"operation", {}, {}, {}, {}, {}};
    Road whole{"PUT", {}, {}, {}, {}, {}};
    json::array& list = document.as_object()["orders"].as_array();
    std::mt19937 random(7);
    const auto edit = [&](std::size_t index, int round) {
        json::value before = list[index];
        list[index].as_object()["malfunction"] = "Правка " + std::to_string(round);
        return before;
    };
    const auto firstLoad = [&] {
        const auto begin = Steady::now();
        const auto r = http.Get("/api/v1/workspace", gzipHeaders);
        if (!r || r->status != 200)
            throw std::runtime_error("load failed");
        return millisSince(begin);
    };
    for (int round = 0; round < rounds * 2; ++round) {
        const std::size_t index = random() % list.size();
        const json::value before = edit(index, round);
        const std::int64_t used = bytesInUse(database);
        const std::int64_t kept = keptBytes(database);
        const bool operation = !putOnly && (round % 2 == 0) == (round / 2 % 2 == 0);
        Road& road = operation ? operations : whole;
        if (operation) {
            const std::string body = veldorn::serializeJson(
                json::object{{"operationId", "bench-" + std::to_string(round) + "-op"},
                             {"changes", json::array{json::object{{"collection", "orders"},
                                                                  {"action", "replace"},
                                                                  {"id", list[index].at("id")},
                                                                  {"record", list[index]},
                                                                  {"expect", before}}}}});
            const auto begin = Steady::now();
            const auto r = http.Post("/api/v1/workspace/operations", headers, body, "application/json");
            road.answerMs.push_back(millisSince(begin));
            if (!r || r->status != 200)
                throw std::runtime_error("operation failed: " + (r ? r->body : std::string("transport")));
            version = veldorn::parseJson(r->body).at("version").to_number<std::int64_t>();
            road.sentBytes.push_back(static_cast<double>(body.size()));
        } else {
            const auto [ms, bytes] = put();
            road.answerMs.push_back(ms);
            road.sentBytes.push_back(bytes);
        }
        road.grownBytes.push_back(static_cast<double>(bytesInUse(database) - used));
        road.keptBytes.push_back(static_cast<double>(keptBytes(database) - kept));
        road.firstLoadMs.push_back(firstLoad());
    }
    std::printf("%zu orders, %d saves each way\n", orders, rounds);
    if (!putOnly)
        operations.print();
    whole.print();
    return 0;
}
