// Load, write-back and search-keystroke costs of a large workspace, with simdjson as the physical
// reference for reading the same bytes.
#include "veldorn/domain/order_predicates.h"
#include "veldorn/domain/order_search.h"
#include "veldorn/domain/workspace.h"
#include "workspace_generator.h"

#include <benchmark/benchmark.h>
#include <boost/json/basic_parser_impl.hpp>
#include <cstdlib>
#include <fstream>
#include <simdjson.h>
#include <sstream>

using namespace veldorn;

namespace {

// The run script passes a generated file so that Node and this binary read the same bytes.
const std::string& answerText() {
    static const std::string text = [] {
        if (const char* path = std::getenv("VELDORN_BENCH_WORKSPACE")) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream buffer;
            buffer << in.rdbuf();
            return std::move(buffer).str();
        }
        return bench::generateWorkspaceAnswer(100'000);
    }();
    return text;
}

// The client's load: the answer's text read strictly, every record rule, newest first. The text is
// shared with the workspace as the client shares the reply's bytes (no copy); the snapshot document
// is not built until something asks for it.
Workspace loadWorkspace(const std::string& text) {
    Workspace workspace = Workspace::fromText(text, nullptr);
    workspace.sortOrdersNewestFirst();
    return workspace;
}

void BM_LoadWorkspace(benchmark::State& state) {
    const std::string& text = answerText();
    for (auto _ : state) {
        Workspace workspace = loadWorkspace(text);
        benchmark::DoNotOptimize(workspace.orders.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadWorkspace)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the snapshot document built as well: what a load costs once the first change is
// made (and what every load cost when the document was built up front).
void BM_LoadWorkspaceAndBuildDocument(benchmark::State& state) {
    const std::string& text = answerText();
    for (auto _ : state) {
        Workspace workspace = loadWorkspace(text);
        benchmark::DoNotOptimize(workspace.snapshot().get());
    }
}
BENCHMARK(BM_LoadWorkspaceAndBuildDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// The JSON library's part of a load alone (UTF-8 check and parse into the document, no record rules,
// no sort): what the rest of the load is added to.
void BM_ParseDocumentOnly(benchmark::State& state) {
    const std::string& text = answerText();
    for (auto _ : state) {
        auto document = parseDocument(text);
        benchmark::DoNotOptimize(document.get());
    }
}
BENCHMARK(BM_ParseDocumentOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The JSON library's tokenizer alone, with a handler that builds nothing: what is left of the parse
// above is building the document (allocating and copying every key and string, hashing the keys of
// each object), which no faster reading of the text can remove.
struct DiscardingHandler {
    static constexpr std::size_t max_object_size = json::object::max_size();
    static constexpr std::size_t max_array_size = json::array::max_size();
    static constexpr std::size_t max_key_size = json::string::max_size();
    static constexpr std::size_t max_string_size = json::string::max_size();
    std::size_t tokens = 0;
    bool count() {
        ++tokens;
        return true;
    }
    bool on_document_begin(json::error_code&) { return true; }
    bool on_document_end(json::error_code&) { return true; }
    bool on_object_begin(json::error_code&) { return count(); }
    bool on_object_end(std::size_t, json::error_code&) { return true; }
    bool on_array_begin(json::error_code&) { return count(); }
    bool on_array_end(std::size_t, json::error_code&) { return true; }
    bool on_key_part(json::string_view, std::size_t, json::error_code&) { return true; }
    bool on_key(json::string_view, std::size_t, json::error_code&) { return count(); }
    bool on_string_part(json::string_view, std::size_t, json::error_code&) { return true; }
    bool on_string(json::string_view, std::size_t, json::error_code&) { return count(); }
    bool on_number_part(json::string_view, json::error_code&) { return true; }
    bool on_int64(std::int64_t, json::string_view, json::error_code&) { return count(); }
    bool on_uint64(std::uint64_t, json::string_view, json::error_code&) { return count(); }
    bool on_double(double, json::string_view, json::error_code&) { return count(); }
    bool on_bool(bool, json::error_code&) { return count(); }
    bool on_null(json::error_code&) { return count(); }
    bool on_comment_part(json::string_view, json::error_code&) { return true; }
    bool on_comment(json::string_view, json::error_code&) { return true; }
};

void BM_LibraryTokenizerOnly(benchmark::State& state) {
    const std::string& text = answerText();
    json::parse_options options;
    options.max_depth = 64;
    options.allow_invalid_utf8 = true; // as the load reads it: UTF-8 is checked in its own pass
    for (auto _ : state) {
        json::basic_parser<DiscardingHandler> parser(options);
        json::error_code error;
        parser.write_some(false, text.data(), text.size(), error);
        if (error)
            state.SkipWithError(error.message().c_str());
        benchmark::DoNotOptimize(parser.handler().tokens);
    }
}
BENCHMARK(BM_LibraryTokenizerOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The record rules and the sort alone, over a document parsed once outside the loop.
void BM_RecordRulesAndSortOnly(benchmark::State& state) {
    const auto document = parseDocument(answerText());
    for (auto _ : state) {
        Workspace workspace = Workspace::fromDocument(document);
        workspace.sortOrdersNewestFirst();
        benchmark::DoNotOptimize(workspace.orders.data());
    }
}
BENCHMARK(BM_RecordRulesAndSortOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadWorkspaceWithSearchIndex(benchmark::State& state) {
    const std::string& text = answerText();
    for (auto _ : state) {
        Workspace workspace = loadWorkspace(text);
        OrderSearchIndex index(workspace.orders);
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_LoadWorkspaceWithSearchIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t walkOrders(simdjson::dom::element root) {
    std::size_t touched = 0;
    for (simdjson::dom::element order : root["snapshot"]["orders"].get_array()) {
        for (auto field : order.get_object())
            touched += field.key.size();
        touched += std::string_view(order["client"]["name"]).size();
        for (simdjson::dom::element item : order["items"].get_array())
            touched += static_cast<std::size_t>(int64_t(item["priceKopecks"]));
    }
    return touched;
}

// The answer once in simdjson's padded form, shared by both simdjson references.
const simdjson::padded_string& paddedAnswer() {
    static const simdjson::padded_string padded(answerText());
    return padded;
}

// The physical reference at its best: simdjson's DOM parse plus a walk over every order's fields,
// with one parser for the whole run. It is kept outside the benchmark function, since random
// interleaving calls that anew for every repetition, and it parses the same file once before
// anything is timed, so its buffers are allocated, sized and faulted in before the first timing.
simdjson::dom::parser& warmParser() {
    static simdjson::dom::parser parser;
    static const std::size_t warmUp = walkOrders(parser.parse(paddedAnswer()));
    benchmark::DoNotOptimize(warmUp);
    return parser;
}

void BM_SimdjsonParseAndWalk(benchmark::State& state) {
    const simdjson::padded_string& padded = paddedAnswer();
    simdjson::dom::parser& parser = warmParser();
    for (auto _ : state)
        benchmark::DoNotOptimize(walkOrders(parser.parse(padded)));
}
BENCHMARK(BM_SimdjsonParseAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with a parser made per load, as a client that loads once has to: its buffers are new memory.
void BM_SimdjsonFreshParserParseAndWalk(benchmark::State& state) {
    const simdjson::padded_string& padded = paddedAnswer();
    for (auto _ : state) {
        simdjson::dom::parser parser;
        benchmark::DoNotOptimize(walkOrders(parser.parse(padded)));
    }
}
BENCHMARK(BM_SimdjsonFreshParserParseAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteSnapshot(benchmark::State& state) {
    const Workspace workspace = loadWorkspace(answerText());
    const auto document = workspace.snapshot();
    for (auto _ : state) {
        std::string body = serializeJson(*document);
        benchmark::DoNotOptimize(body.data());
    }
}
BENCHMARK(BM_WriteSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime();

// The JSON library's own serializer on the same document, for reference.
void BM_WriteSnapshotLibrarySerializer(benchmark::State& state) {
    const Workspace workspace = loadWorkspace(answerText());
    const auto document = workspace.snapshot();
    for (auto _ : state) {
        std::string body = json::serialize(*document);
        benchmark::DoNotOptimize(body.data());
    }
}
BENCHMARK(BM_WriteSnapshotLibrarySerializer)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keystroke: normalise the term, search every order's text, apply the quick filter.
void BM_SearchKeystroke(benchmark::State& state) {
    const Workspace workspace = loadWorkspace(answerText());
    const OrderSearchIndex index(workspace.orders);
    const char* terms[] = {"экран", "анна", "ЭКРАН", "9", "samsung", "не вкл", "ёж"};
    std::size_t t = 0, passed = 0;
    for (auto _ : state) {
        const DateTime now = currentTime();
        const auto hits = index.matches(normalizeSearchTerm(terms[t++ % std::size(terms)]));
        for (std::size_t i = 0; i < hits.size(); ++i)
            passed += hits[i] && passesQuickFilter(workspace.orders[i], QuickFilter::All, now);
    }
    benchmark::DoNotOptimize(passed);
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What a keystroke would cost without the index: lower-case every order's joined text afresh.
void BM_SearchKeystrokeWithoutIndex(benchmark::State& state) {
    const Workspace workspace = loadWorkspace(answerText());
    std::size_t passed = 0;
    for (auto _ : state) {
        const std::string term = normalizeSearchTerm("экран");
        for (const Order& order : workspace.orders)
            passed += orderSearchText(order).find(term) != std::string::npos;
    }
    benchmark::DoNotOptimize(passed);
}
BENCHMARK(BM_SearchKeystrokeWithoutIndex)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
