// The payment dialog with a large order book: from "Новый платёж" to the dialog's first frame, and one
// keystroke in its order picker (the narrowing alone, and up to the next frame of the open dialog).
// A payment's whole save document is built once per save, off the UI thread: measured here too.
#include "cash_section_state.h"
#include "workspace_generator.h"
#include "workspace_session.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>
#include <veldorn/domain/cash.h>
#include <veldorn/domain/snapshot.h>
#include <veldorn/domain/workspace.h>

Q_IMPORT_QML_PLUGIN(Veldorn_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_ApiPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_CashPlugin)

using namespace veldorn;

namespace {

constexpr std::size_t kOrders = 100'000;

// The generated book with one cashbox beside its orders.
Workspace withCashbox() {
    json::object answer = parseJson(bench::generateWorkspaceAnswer(kOrders)).as_object();
    answer["snapshot"].as_object()["cashboxes"] =
        json::array{json::object{{"id", "cashbox-1"}, {"name", "Основная"}, {"balanceKopecks", 0}}};
    return Workspace::fromJson(std::move(answer));
}

struct PaymentWindow {
    WorkspaceSession session;
    CashSectionState cash;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QObject* dialog = nullptr;
    QString error;

    PaymentWindow() {
        session.adoptWorkspace(withCashbox());
        cash.setSession(&session);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(1400, 900);
        window.show();
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport Veldorn.Cash\n"
            "Item { width: 1400; height: 900; property alias dialog: d; PaymentEditorDialog { id: d } }",
            QUrl(QStringLiteral("qrc:/bench/Payment.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root) {
            error = component.errorString();
            return;
        }
        root->setParentItem(window.contentItem());
        dialog = root->property("dialog").value<QObject*>();
    }

    // The press of "Новый платёж" to the dialog's first frame.
    void open() {
        cash.addPayment();
        dialog->setProperty("form", QVariant::fromValue(cash.paymentForm()));
        QMetaObject::invokeMethod(dialog, "open");
        frame();
    }
    void close() {
        QMetaObject::invokeMethod(dialog, "close");
        dialog->setProperty("form", QVariant::fromValue<PaymentEditorDialogState*>(nullptr));
        cash.discardPayment();
        QCoreApplication::processEvents();
    }
    void frame() {
        const QImage image = window.grabWindow();
        benchmark::DoNotOptimize(image.width());
    }
};

const QStringList kTyped = {QStringLiteral("и"),
                            QStringLiteral("ив"),
                            QStringLiteral("ива"),
                            QStringLiteral("иван"),
                            QStringLiteral("иван "),
                            QStringLiteral("1"),
                            QStringLiteral("12"),
                            QStringLiteral("123"),
                            QStringLiteral("1234"),
                            QStringLiteral("+7 9"),
                            QString()};

void BM_PaymentDialogOpens(benchmark::State& state) {
    PaymentWindow view;
    if (!view.dialog) {
        state.SkipWithError(view.error.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        view.open();
        state.PauseTiming();
        view.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PaymentDialogOpens)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

// One keystroke: the picker narrows the list over every order and resets its model.
void BM_PickerKeystroke(benchmark::State& state) {
    PaymentWindow view;
    view.cash.addPayment();
    OrderPickerModel* picker = view.cash.paymentForm()->orders();
    qsizetype next = 0;
    for (auto _ : state) {
        picker->setFilterText(kTyped[next]);
        next = (next + 1) % kTyped.size();
        benchmark::DoNotOptimize(picker->rowCount());
    }
}
BENCHMARK(BM_PickerKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same keystroke in the open dialog, up to its next frame (the list makes only the rows on
// screen; the frame itself is drawn in software here).
void BM_PickerKeystrokeToFrame(benchmark::State& state) {
    PaymentWindow view;
    if (!view.dialog) {
        state.SkipWithError(view.error.toUtf8().constData());
        return;
    }
    view.open();
    OrderPickerModel* picker = view.cash.paymentForm()->orders();
    qsizetype next = 0;
    for (auto _ : state) {
        picker->setFilterText(kTyped[next]);
        next = (next + 1) % kTyped.size();
        view.frame();
    }
}
BENCHMARK(BM_PickerKeystrokeToFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(44);

// The frame of the open dialog alone, with nothing changed: what of the above is drawing.
void BM_FrameOfTheOpenDialog(benchmark::State& state) {
    PaymentWindow view;
    if (!view.dialog) {
        state.SkipWithError(view.error.toUtf8().constData());
        return;
    }
    view.open();
    for (auto _ : state)
        view.frame();
}
BENCHMARK(BM_FrameOfTheOpenDialog)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(44);

// The document a payment tied to an order saves: payment first, the cashbox and the order changed,
// the rest of the document copied once.
void BM_PaymentSaveDocument(benchmark::State& state) {
    const Workspace workspace = withCashbox();
    const auto document = workspace.snapshot();
    cash::PaymentFields fields;
    fields.stamp = "1";
    fields.occurredAt = "2025-03-05T09:41:07.123Z";
    fields.amountKopecks = 150000;
    fields.direction = "income";
    fields.method = "cash";
    fields.cashbox = "Основная";
    fields.basis = "Оплата ремонта";
    fields.orderNumber = 5000;
    fields.employee = "Анна";
    const json::object payment = cash::newPayment(fields);
    for (auto _ : state) {
        json::object saved = cash::addPayment(*document, payment);
        benchmark::DoNotOptimize(saved.size());
    }
}
BENCHMARK(BM_PaymentSaveDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// For scale: an edited order's document, which copies the orders the same once.
void BM_OrderEditSaveDocument(benchmark::State& state) {
    const Workspace workspace = withCashbox();
    const auto document = workspace.snapshot();
    const json::object record(snapshot::list(*document, "orders")[5000].as_object(), json::storage_ptr{});
    for (auto _ : state) {
        json::object saved =
            snapshot::withKey(*document, "orders", snapshot::replaceById(*document, "orders", record));
        benchmark::DoNotOptimize(saved.size());
    }
}
BENCHMARK(BM_OrderEditSaveDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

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
