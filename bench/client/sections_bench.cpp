// The sections derived from a large order book: what the clients and reports cost to build from the
// loaded workspace, and what a switch between sections costs in the view-model (rebuild and model
// reset), all without a window.
#include "section_overview.h"
#include "section_state.h"
#include "workspace_generator.h"
#include "workspace_session.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <veldorn/domain/workspace.h>

using namespace veldorn;

namespace {

constexpr std::size_t kOrders = 100'000;

WorkspaceSession& loadedSession() {
    static WorkspaceSession* session = [] {
        auto* held = new WorkspaceSession;
        held->adoptWorkspace(
            Workspace::fromJson(std::move(parseJson(bench::generateWorkspaceAnswer(kOrders)).as_object())));
        return held;
    }();
    return *session;
}

void BM_ClientsSection(benchmark::State& state) {
    WorkspaceSession& session = loadedSession();
    for (auto _ : state) {
        SectionContent content = buildSection(session, Section::Clients);
        benchmark::DoNotOptimize(content);
    }
    state.counters["clients"] =
        static_cast<double>(buildSection(session, Section::Clients).overview.rows.size());
}
BENCHMARK(BM_ClientsSection)->Unit(benchmark::kMillisecond);

void BM_ReportsSection(benchmark::State& state) {
    WorkspaceSession& session = loadedSession();
    for (auto _ : state) {
        SectionContent content = buildSection(session, Section::Reports);
        benchmark::DoNotOptimize(content);
    }
}
BENCHMARK(BM_ReportsSection)->Unit(benchmark::kMillisecond);

// Reports to clients and back: two rebuilds, the clients' list model reset once.
void BM_SwitchToClientsAndBack(benchmark::State& state) {
    SectionState view;
    view.setSession(&loadedSession());
    for (auto _ : state) {
        view.setSection(Section::Clients);
        view.setSection(Section::Reports);
    }
}
BENCHMARK(BM_SwitchToClientsAndBack)->Unit(benchmark::kMillisecond);

const std::string& answerText() {
    static const std::string answer = bench::generateWorkspaceAnswer(kOrders);
    return answer;
}

// The first visit to a section drawn from the document (stock) right after a load, when the document
// is not built yet: the time the UI thread spends in the switch. The document is built on the
// background thread meanwhile (the spinner shows) and is timed below.
void BM_FirstVisitToStockOnTheUiThread(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<WorkspaceSession>();
        session->adoptWorkspace(Workspace::fromText(answerText()));
        auto view = std::make_unique<SectionState>();
        view->setSession(session.get());
        state.ResumeTiming();
        view->setSection(Section::Stock);
        state.PauseTiming();
        while (view->kind() != SectionState::Overview)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        view.reset();
        session.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstVisitToStockOnTheUiThread)->Unit(benchmark::kMillisecond)->Iterations(5);

// Building the loaded book's document, which the spinner covers on a first visit.
void BM_DocumentBuiltForAFirstVisit(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto workspace = std::make_unique<Workspace>(Workspace::fromText(answerText()));
        state.ResumeTiming();
        benchmark::DoNotOptimize(workspace->snapshot());
        state.PauseTiming();
        workspace.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DocumentBuiltForAFirstVisit)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
