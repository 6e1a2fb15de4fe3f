// "Настроить запись" over a document whose booking settings hold many services: from the command to
// the dialog's first frame, and the dialog's state alone (no window).
#include "booking_operations.h"
#include "booking_section.h"
#include "workspace_session.h"

#include <QGuiApplication>
#include <QQmlComponent>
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
Q_IMPORT_QML_PLUGIN(Veldorn_BookingPlugin)

using namespace veldorn;

namespace {

json::object bookingSettings(std::int64_t services) {
    json::array list;
    list.reserve(static_cast<std::size_t>(services));
    for (std::int64_t i = 0; i < services; ++i)
        list.push_back(json::object{{"id", "service-" + std::to_string(i)},
                                    {"name", "Услуга " + std::to_string(i)},
                                    {"durationMinutes", 60},
                                    {"priceKopecks", 150000},
                                    {"active", true}});
    json::array schedule;
    for (int day = 0; day < 7; ++day)
        schedule.push_back(json::object{{"weekday", day}, {"enabled", day != 0}});
    return {{"enabled", true},   {"title", "Запись"},       {"slotIntervalMinutes", 30},
            {"horizonDays", 30}, {"services", std::move(list)}, {"schedule", std::move(schedule)}};
}

Workspace withServices(std::int64_t services) {
    return Workspace::fromJson(json::object{
        {"snapshot", json::object{{"orders", json::array{}}, {"bookingSettings", bookingSettings(services)}}},
        {"version", 1},
        {"readOnly", false}});
}

struct BookingWindow {
    WorkspaceSession session;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QObject* operations = nullptr;
    QObject* dialog = nullptr;
    QString error;

    explicit BookingWindow(std::int64_t services) {
        session.adoptWorkspace(withServices(services));
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(1400, 900);
        window.show();
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Veldorn.Booking\n"
                          "BookingDialogs { width: 1400; height: 900 }",
                          QUrl(QStringLiteral("qrc:/bench/Booking.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("session"), QVariant::fromValue(&session)}})));
        if (!root) {
            error = component.errorString();
            return;
        }
        root->setParentItem(window.contentItem());
        operations = root->property("operations").value<QObject*>();
        dialog = root->property("settingsDialog").value<QObject*>();
    }

    // The press of "Настроить запись" to the dialog's first frame.
    void open() {
        QMetaObject::invokeMethod(operations, "run", Q_ARG(QString, kBookingSettingsCommand),
                                  Q_ARG(QVariant, QVariant()));
        frame();
    }
    void close() {
        QMetaObject::invokeMethod(dialog, "close");
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void frame() {
        const QImage image = window.grabWindow();
        benchmark::DoNotOptimize(image.width());
    }
};

void BM_BookingSettingsOpens(benchmark::State& state) {
    BookingWindow view(state.range(0));
    if (!view.dialog) {
        state.SkipWithError(view.error.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        view.open();
        state.PauseTiming();
        if (!view.dialog->property("opened").toBool())
            state.SkipWithError("the dialog did not open");
        view.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BookingSettingsOpens)->Arg(7)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The dialog's state over the stored record alone: what opening costs before anything is drawn.
void BM_BookingSettingsState(benchmark::State& state) {
    const json::object settings = bookingSettings(state.range(0));
    for (auto _ : state) {
        BookingSettingsDialogState form(settings);
        benchmark::DoNotOptimize(form.horizon());
    }
}
BENCHMARK(BM_BookingSettingsState)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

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
