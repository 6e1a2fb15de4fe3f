// The board's costs with a large order book: a keystroke in the search (filter, figures and the
// model update), a check of the clock, the board made ready after a load (beyond the parse), and the
// first frame of the board in a real window.
#include "orders_board_state.h"
#include "workspace_generator.h"
#include "workspace_session.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>
#include <veldorn/domain/workspace.h>

Q_IMPORT_QML_PLUGIN(Veldorn_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_ApiPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_OrdersPlugin)

using namespace veldorn;

namespace {

constexpr std::size_t kOrders = 100'000;

const std::string& answerText() {
    static const std::string text = bench::generateWorkspaceAnswer(kOrders);
    return text;
}

Workspace parsed() {
    return Workspace::fromJson(std::move(parseJson(answerText()).as_object()));
}

// The session with the workspace loaded and the board over it, as the page holds them.
struct LoadedBoard {
    WorkspaceSession session;
    OrdersBoardState board;
    LoadedBoard() {
        board.setSession(&session);
        session.adoptWorkspace(parsed());
    }
};

// One keystroke at a time, as a user types a client's name and then an order number: each sets the
// search text, which selects the rows, recounts the figures and resets the list model.
void BM_SearchKeystroke(benchmark::State& state) {
    LoadedBoard page;
    const QStringList typed = {QStringLiteral("и"),
                               QStringLiteral("ив"),
                               QStringLiteral("ива"),
                               QStringLiteral("иван"),
                               QStringLiteral("иван "),
                               QStringLiteral("1"),
                               QStringLiteral("12"),
                               QStringLiteral("123"),
                               QStringLiteral("1234"),
                               QStringLiteral("iphone"),
                               QString()};
    qsizetype next = 0;
    for (auto _ : state) {
        page.board.setSearchText(typed[next]);
        next = (next + 1) % typed.size();
        benchmark::DoNotOptimize(page.board.orders()->count());
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// Status and quick filter changes take the same road.
void BM_FilterChange(benchmark::State& state) {
    LoadedBoard page;
    const OrdersBoardState::QuickFilterValue filters[] = {OrdersBoardState::Overdue, OrdersBoardState::Active,
                                                          OrdersBoardState::Unpaid, OrdersBoardState::All};
    std::size_t next = 0;
    for (auto _ : state) {
        page.board.setQuickFilter(filters[next]);
        next = (next + 1) % 4;
        benchmark::DoNotOptimize(page.board.orders()->count());
    }
}
BENCHMARK(BM_FilterChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// A check of the clock as a deadline passes with the board shown: the overdue figure, the visible
// rows' flags (changed in place) and, under the overdue filter, the rows themselves. Each iteration
// moves the clock past the next deadline, so every check has one more overdue order to show.
void BM_ClockCheckAtADeadline(benchmark::State& state) {
    LoadedBoard page;
    DateTime now = *parseIsoDateTime("2022-01-01T00:00:00Z");
    page.session.setClock([&now] { return now; });
    if (state.range(0) != 0)
        page.board.setQuickFilter(OrdersBoardState::Overdue);
    const auto board = page.session.board();
    for (auto _ : state) {
        now = board->nextOverdueChange(now).value_or(now);
        page.board.followClock();
        benchmark::DoNotOptimize(page.board.overdueCount());
    }
}
BENCHMARK(BM_ClockCheckAtADeadline)
    ->ArgName("overdueFilter")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The minute's check when no deadline has passed: nothing is redone beyond looking.
void BM_ClockCheckWithNothingDue(benchmark::State& state) {
    LoadedBoard page;
    DateTime now = *parseIsoDateTime("2022-01-01T00:00:00Z");
    page.session.setClock([&now] { return now; });
    if (state.range(0) != 0)
        page.board.setQuickFilter(OrdersBoardState::Overdue);
    for (auto _ : state) {
        ++now.micros; // time moves on, but not past a deadline
        page.board.followClock();
        benchmark::DoNotOptimize(page.board.overdueCount());
    }
}
BENCHMARK(BM_ClockCheckWithNothingDue)
    ->ArgName("overdueFilter")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What happens after the parse when a load ends: newest-first sort, search index, figures, rows.
void BM_BoardReadyAfterLoad(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Workspace workspace = parsed();
        auto session = std::make_unique<WorkspaceSession>();
        auto board = std::make_unique<OrdersBoardState>();
        board->setSession(session.get());
        state.ResumeTiming();
        session->adoptWorkspace(std::move(workspace));
        benchmark::DoNotOptimize(board->orders()->count());
        state.PauseTiming();
        board.reset();
        session.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BoardReadyAfterLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Its two largest parts, for the record.
void BM_SortNewestFirst(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Workspace workspace = parsed();
        state.ResumeTiming();
        workspace.sortOrdersNewestFirst();
        benchmark::DoNotOptimize(workspace.orders.data());
        state.PauseTiming();
        workspace = Workspace();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SortNewestFirst)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_BuildSearchIndex(benchmark::State& state) {
    Workspace workspace = parsed();
    for (auto _ : state) {
        OrderSearchIndex index(workspace.orders);
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_BuildSearchIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// Switching to "Заказы" with the workspace loaded: the board is created in a real window and its
// first frame drawn (only the visible rows exist).
void BM_FirstFrameOfTheBoard(benchmark::State& state) {
    LoadedBoard page;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("benchSession"), &page.session);
    engine.rootContext()->setContextProperty(QStringLiteral("benchBoard"), &page.board);
    QQuickWindow window;
    window.resize(1400, 900);
    window.show();
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Veldorn.Orders\n"
        "OrdersBoard { session: benchSession; boardState: benchBoard; width: 1400; height: 900 }",
        QUrl(QStringLiteral("qrc:/bench/Board.qml")));
    if (component.isError()) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        auto* board = qobject_cast<QQuickItem*>(component.create());
        board->setParentItem(window.contentItem());
        const QImage frame = window.grabWindow();
        benchmark::DoNotOptimize(frame.width());
        state.PauseTiming();
        delete board;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFrameOfTheBoard)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
