// The orders' CSV exchange over a large workspace: the export text of every order, and an import of
// that text into an empty workspace up to the body a save sends. The run script compares both with
// Node doing the same steps on the same files.
#include "csv_exchange.h"
#include "veldorn/domain/order_csv.h"
#include "veldorn/domain/workspace.h"
#include "workspace_generator.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace veldorn;

namespace {

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return std::move(buffer).str();
}

// The workspace as the page holds it: loaded and sorted newest first. The run script passes the
// generated file that Node reads too.
const Workspace& workspace() {
    static const Workspace loaded = [] {
        const char* path = std::getenv("VELDORN_BENCH_WORKSPACE");
        Workspace ws = Workspace::fromText(path ? readFile(path) : bench::generateWorkspaceAnswer(100'000));
        ws.sortOrdersNewestFirst();
        return ws;
    }();
    return loaded;
}

// The import's input: the run script's CSV file (the export of the same workspace), else made here.
const std::string& csvText() {
    static const std::string text = [] {
        if (const char* path = std::getenv("VELDORN_BENCH_CSV"))
            return readFile(path);
        return exportOrdersCsv(workspace().orders);
    }();
    return text;
}

void BM_ExportOrdersCsv(benchmark::State& state) {
    const Workspace& ws = workspace();
    for (auto _ : state) {
        std::string text = exportOrdersCsv(ws.orders);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ws.orders.size()));
}
BENCHMARK(BM_ExportOrdersCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportOrdersCsv(benchmark::State& state) {
    const std::string& text = csvText();
    const json::object held = bench::emptyWorkspaceDocument();
    for (auto _ : state) {
        std::string body = bench::importCsvSaveBody(text, held, currentTime());
        if (body.empty())
            state.SkipWithError("the import saved nothing");
        benchmark::DoNotOptimize(body.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ImportOrdersCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

// The import's steps apart, to see where its time goes.
void BM_ImportStepParse(benchmark::State& state) {
    const std::string& text = csvText();
    for (auto _ : state) {
        std::vector<CsvRecord> records = parseCsv(text);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_ImportStepParse)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reading and planning in one pass, as the import does.
void BM_ImportStepPlanText(benchmark::State& state) {
    const std::string& text = csvText();
    for (auto _ : state) {
        CsvImportPlan plan = planCsvTextImport({text, {}, currentTime(), "Ольга", "Сервисный центр «Веллдорн»"});
        benchmark::DoNotOptimize(plan.orders.data());
    }
}
BENCHMARK(BM_ImportStepPlanText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportStepPlan(benchmark::State& state) {
    const std::vector<CsvRecord> records = parseCsv(csvText());
    for (auto _ : state) {
        CsvImportPlan plan = planCsvImport({records, {}, currentTime(), "Ольга", "Сервисный центр «Веллдорн»"});
        benchmark::DoNotOptimize(plan.orders.data());
    }
}
BENCHMARK(BM_ImportStepPlan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportStepWriteBody(benchmark::State& state) {
    const std::vector<CsvRecord> records = parseCsv(csvText());
    const CsvImportPlan plan = planCsvImport({records, {}, currentTime(), "Ольга", "Сервисный центр «Веллдорн»"});
    json::array orders;
    for (const json::object& record : plan.orders)
        orders.emplace_back(record);
    const json::object document{{"orders", std::move(orders)}};
    for (auto _ : state) {
        std::string body = "{\"snapshot\":";
        appendJson(body, document);
        body += ",\"version\":1}";
        benchmark::DoNotOptimize(body.data());
    }
}
BENCHMARK(BM_ImportStepWriteBody)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
