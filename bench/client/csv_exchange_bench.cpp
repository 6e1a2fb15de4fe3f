// The orders' CSV exchange with a large book: the export text (made off the UI thread because of
// what this costs), the import's plan, and how long the import dialog takes to appear with such a text
// on the clipboard. The last decides which texts the dialog lets the user edit: a text field lays out
// all of its text before the first frame.
#include "csv_import_dialog_state.h"
#include "order_csv_exchange.h"
#include "workspace_generator.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <benchmark/benchmark.h>
#include <memory>
#include <veldorn/domain/workspace.h>

using namespace veldorn;

namespace {

constexpr std::size_t kOrders = 100'000;

const OrderBoard& largeBoard() {
    static const OrderBoard board(
        Workspace::fromJson(std::move(parseJson(bench::generateWorkspaceAnswer(kOrders)).as_object())));
    return board;
}

const QString& exportText() {
    static const QString text = QString::fromStdString(exportBoardCsv(largeBoard()));
    return text;
}

// The first `characters` of the export, cut after a whole line.
QString exportHead(qsizetype characters) {
    const QString& text = exportText();
    if (characters >= text.size())
        return text;
    return text.left(text.lastIndexOf(QLatin1Char('\n'), characters - 1) + 1);
}

// What "Экспортировать" does before the clipboard: every order newest first as CSV, decoded for Qt.
void BM_ExportOfTheBoard(benchmark::State& state) {
    const OrderBoard& board = largeBoard();
    for (auto _ : state) {
        const QString text = QString::fromStdString(exportBoardCsv(board));
        benchmark::DoNotOptimize(text.size());
    }
    state.counters["MB"] = static_cast<double>(exportText().toUtf8().size()) / 1e6;
}
BENCHMARK(BM_ExportOfTheBoard)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What "Импортировать" does after the dialog: the exported text read back against the same book, so
// every row is already there and nothing is new.
void BM_ImportPlanOfTheExport(benchmark::State& state) {
    const OrderBoard& board = largeBoard();
    const DateTime now = currentTime();
    for (auto _ : state) {
        const CsvImportPlan plan =
            planBoardCsvImport(board, exportText().toStdString(), now, "Анна", "Сервис");
        benchmark::DoNotOptimize(plan.outcome);
    }
}
BENCHMARK(BM_ImportPlanOfTheExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A window with the import dialog, as the page holds it.
struct DialogWindow {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QObject* dialog = nullptr;
    QString error;

    DialogWindow() {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(1400, 900);
        window.show();
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport Veldorn.Orders\n"
            "Item { width: 1400; height: 900; property alias dialog: d; CsvImportDialog { id: d } }",
            QUrl(QStringLiteral("qrc:/bench/CsvImport.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root) {
            error = component.errorString();
            return;
        }
        root->setParentItem(window.contentItem());
        dialog = root->property("dialog").value<QObject*>();
    }

    // From the press of "Импортировать" on the board to the dialog's first frame.
    void openWith(CsvImportDialogState* form) {
        dialog->setProperty("form", QVariant::fromValue(form));
        QMetaObject::invokeMethod(dialog, "open");
        const QImage frame = window.grabWindow();
        benchmark::DoNotOptimize(frame.width());
    }
    void close() {
        QMetaObject::invokeMethod(dialog, "close");
        dialog->setProperty("form", QVariant::fromValue<CsvImportDialogState*>(nullptr));
        QCoreApplication::processEvents();
    }
};

// The dialog as it opens with the export of `orders` orders on the clipboard: editable up to the
// limit, the read-only head beyond it.
void BM_ImportDialogAppears(benchmark::State& state) {
    const QString text = exportHead(state.range(0) * (exportText().size() / static_cast<qsizetype>(kOrders)));
    DialogWindow view;
    if (!view.dialog) {
        state.SkipWithError(view.error.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        CsvImportDialogState form(text);
        view.openWith(&form);
        state.PauseTiming();
        state.counters["editable"] = form.isEditable() ? 1 : 0;
        view.close();
        state.ResumeTiming();
    }
    state.counters["chars"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ImportDialogAppears)
    ->ArgName("orders")
    ->Arg(100)
    ->Arg(1'000)
    ->Arg(4'500)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// A window holding the import dialog's editable field, made from one component.
struct FieldWindow {
    QQmlEngine engine;
    QQuickWindow window;
    QQmlComponent component{&engine};

    FieldWindow() {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(1400, 900);
        window.show();
        component.setData("import QtQuick\nimport Veldorn.Ui\n"
                          "CrmTextArea { width: 680; minLines: 9; maxLines: 16 }",
                          QUrl(QStringLiteral("qrc:/bench/CsvField.qml")));
    }

    // A new field in the window; null with the reason in `state` when the component fails.
    std::unique_ptr<QQuickItem> makeField(benchmark::State& state) {
        std::unique_ptr<QQuickItem> field(qobject_cast<QQuickItem*>(component.create()));
        if (!field) {
            state.SkipWithError(component.errorString().toUtf8().constData());
            return nullptr;
        }
        field->setParentItem(window.contentItem());
        return field;
    }
};

// The editable field alone with texts of growing size, beyond the limit too: where its layout stops
// fitting in the time a dialog may take to appear.
void BM_EditableFieldWithText(benchmark::State& state) {
    FieldWindow view;
    const QString text = exportHead(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<QQuickItem> field = view.makeField(state);
        if (!field)
            return;
        field->setProperty("text", text);
        const QImage frame = view.window.grabWindow();
        benchmark::DoNotOptimize(frame.width());
        state.PauseTiming();
        field.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EditableFieldWithText)
    ->ArgName("chars")
    ->Arg(50'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Arg(500'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// A key typed at the end of the field once it holds the text: what editing costs at the limit.
void BM_KeystrokeInEditableField(benchmark::State& state) {
    FieldWindow view;
    const std::unique_ptr<QQuickItem> field = view.makeField(state);
    if (!field)
        return;
    field->setProperty("text", exportHead(state.range(0)));
    auto* input = field->property("input").value<QObject*>();
    (void)view.window.grabWindow();
    for (auto _ : state) {
        const int end = input->property("length").toInt();
        QMetaObject::invokeMethod(input, "insert", Q_ARG(int, end), Q_ARG(QString, QStringLiteral("x")));
        const QImage frame = view.window.grabWindow();
        benchmark::DoNotOptimize(frame.width());
    }
}
BENCHMARK(BM_KeystrokeInEditableField)
    ->ArgName("chars")
    ->Arg(100'000)
    ->Arg(500'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

} // namespace
