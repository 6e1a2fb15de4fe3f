// The server's own costs on one large document, for bench/server/run_large.sh.
//   check FILE REPS   checks the snapshot of FILE (an answer or a save body) as a save does: one
//                     untimed check to warm up, then REPS timed ones, one time in ms per line
//   gzip FILE LEVEL REPS   compresses FILE as a load answer is: one line "bytes ms" per repetition
//   assemble FILE DB REPS  keeps the snapshot of FILE as rows in a new SQLite file DB, then per
//                     repetition times the first gzip load of a version made by operations, step by
//                     step: "assemble frame gzip" in ms
#include "core/gzip.h"
#include "storage/migrations.h"
#include "storage/sqlite_connection.h"
#include "storage/workspace_rows.h"
#include "veldorn/domain/json.h"
#include "workspace/load_answer.h"
#include "workspace/snapshot_cache.h"
#include "workspace/snapshot_check.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return std::move(buffer).str();
}

template <class Step> double millis(Step step) {
    const auto begin = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

} // namespace

int main(int argc, char** argv) {
    using namespace veldorn::server;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "check" && argc == 4) {
        const std::string text = readFile(argv[2]);
        std::size_t orders = checkSentSnapshot(text);
        for (int r = 0; r < std::stoi(argv[3]); ++r)
            std::printf("%.1f\n", millis([&] { orders = checkSentSnapshot(text); }));
        return orders > 0 ? 0 : 1;
    }
    if (mode == "gzip" && argc == 5) {
        const std::string text = readFile(argv[2]);
        const int level = std::stoi(argv[3]);
        for (int r = 0; r < std::stoi(argv[4]); ++r) {
            std::size_t bytes = 0;
            const double ms = millis([&] { bytes = gzipCompress(text, level).size(); });
            std::printf("%zu %.1f\n", bytes, ms);
        }
        return 0;
    }
    if (mode == "assemble" && argc == 5) {
        const std::string text = readFile(argv[2]);
        const veldorn::json::value parsed = veldorn::parseJson(text);
        const veldorn::json::value& snapshot =
            parsed.as_object().contains("snapshot") ? parsed.at("snapshot") : parsed;
        db::SqliteConnection c(argv[3], std::make_shared<std::mutex>());
        db::migrate(c);
        c.execScript("PRAGMA foreign_keys=OFF"); // rows of an organisation the file does not hold
        c.begin(true);
        rows::replaceRows(c, "bench-org", veldorn::serializeJson(snapshot));
        c.commit();
        for (int r = 0; r < std::stoi(argv[4]); ++r) {
            std::string document;
            std::unique_ptr<LoadAnswer> answer;
            std::size_t bytes = 0;
            const double assemble = millis([&] { document = rows::assembleDocument(c, "bench-org"); });
            const double frame =
                millis([&] { answer = std::make_unique<LoadAnswer>(std::move(document), 7); });
            const double gzip = millis([&] { bytes = answer->gzipped(SnapshotCache::gzipAnswer).size(); });
            std::printf("%.1f %.1f %.1f (%zu plain, %zu gzip)\n", assemble, frame, gzip,
                        answer->plain().size(), bytes);
        }
        return 0;
    }
    std::cerr
        << "usage: veldorn-server-large check FILE REPS | gzip FILE LEVEL REPS | assemble FILE DB REPS\n";
    return 2;
}
