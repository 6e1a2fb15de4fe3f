// One edited order saved, and a catch-up of ten changes, at a large order book, through the session
// against a scripted loopback server that answers at once: the UI thread's CPU time and the wall time
// from the call to the board showing the change, and the peak resident memory meanwhile against idle.
// Each is measured for the record-changes road (folded into the held board) and, in the same run, for
// the road that builds the whole changed document. Prints its figures; run from the build tree:
//   veldorn-save-fold-bench [ORDERS] [folded]   (100000 by default; "folded": the record-changes road only)
#include "crm_api.h"
#include "order_board.h"
#include "order_operations.h"
#include "record_changes.h"
#include "scripted_http_server.h"
#include "workspace_generator.h"
#include "workspace_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <thread>
#include <unistd.h>
#include <veldorn/domain/snapshot.h>

using namespace veldorn;
using veldorn::testing::ScriptedHttpServer;

namespace {

double residentMiBNow() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Turns the event loop until `done`, sleeping between events as the window's loop does (a loop that
// spins would be counted as the UI thread's time); a timer wakes it to look again.
bool spinFor(const std::function<bool()>& done, int timeoutMs = 600000) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The highest resident size seen while it runs, sampled every millisecond on a thread of its own.
class PeakMemory {
public:
    PeakMemory() : m_peak(residentMiBNow()), m_sampler([this] {
        while (!m_stop.load()) {
            const double now = residentMiBNow();
            double seen = m_peak.load();
            while (now > seen && !m_peak.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }) {}
    double stop() {
        m_stop = true;
        m_sampler.join();
        return m_peak.load();
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_peak;
    std::thread m_sampler;
};

struct Figures {
    double uiCpuMs = 0;
    double wallMs = 0;
    double idleMiB = 0;
    double peakMiB = 0;
};

void print(const char* what, const Figures& f) {
    std::printf("%-58s UI thread %8.1f ms  wall %8.1f ms  idle %7.1f MiB  peak %7.1f MiB (+%.1f)\n", what,
                f.uiCpuMs, f.wallMs, f.idleMiB, f.peakMiB, f.peakMiB - f.idleMiB);
    std::fflush(stdout);
}

// Runs `start` and waits until the session shows a board of `version`.
Figures measure(WorkspaceSession& session, std::int64_t version, const std::function<void()>& start) {
    spinFor([] { return false; }, 300); // let the freed memory of the last step settle
    Figures f;
    f.idleMiB = residentMiBNow();
    PeakMemory peak;
    double uiAtShown = 0;
    qint64 wallAtShown = 0;
    QElapsedTimer wall;
    const QMetaObject::Connection shown =
        QObject::connect(&session, &WorkspaceSession::workspaceChanged, [&] {
            if (session.version() == version && wallAtShown == 0) {
                uiAtShown = threadCpuMs();
                wallAtShown = wall.nsecsElapsed();
            }
        });
    const double uiAtStart = threadCpuMs();
    wall.start();
    start();
    if (!spinFor([&] { return wallAtShown != 0 && !session.isSaving(); }))
        std::fprintf(stderr, "timed out\n");
    QObject::disconnect(shown);
    f.peakMiB = peak.stop();
    f.uiCpuMs = uiAtShown - uiAtStart;
    f.wallMs = double(wallAtShown) / 1e6;
    return f;
}

json::object withDevice(const Order& order, std::string_view device) {
    json::object record(*order.raw(), json::storage_ptr());
    record["device"] = device;
    return record;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::size_t orders = argc > 1 ? std::stoul(argv[1]) : 100000;
    const bool foldedOnly = argc > 2 && std::string_view(argv[2]) == "folded";
    ScriptedHttpServer server;
    CrmApi api(server.url());
    WorkspaceSession session;
    session.setApi(&api);
    server.serve("GET", "/api/appointments", ScriptedHttpServer::Reply{200, R"({"appointments":[]})"});
    server.serve("GET", "/api/team", ScriptedHttpServer::Reply{200, R"({"members":[]})"});
    {
        const QByteArray answer = QByteArray::fromStdString(bench::generateWorkspaceAnswer(orders));
        server.expect("GET", "/api/v1/workspace", 200, answer);
    }
    session.load();
    if (!spinFor([&] { return !session.isLoading(); }) || !session.hasWorkspace()) {
        std::fprintf(stderr, "load failed\n");
        return 1;
    }
    // An order dialog reads its record when it opens, which builds the document from the answer:
    // that is the idle state of a desk that has opened an order.
    (void)session.board()->orders()[0].raw();
    std::printf("%zu orders loaded, version %lld\n", orders, static_cast<long long>(session.version()));

    auto answerSave = [&](std::int64_t version) {
        server.expect("POST", "/api/v1/workspace/operations", 200,
                      QByteArray::fromStdString(R"({"applied":true,"numbers":{},"version":)" +
                                                std::to_string(version) + "}"));
    };

    // An edited order as the orders section saves it: the record change itself.
    for (int round = 0; round < 3; ++round) {
        const Order original = session.board()->orders()[static_cast<std::size_t>(round) * 7 + 1];
        const std::int64_t version = session.version() + 1;
        answerSave(version);
        json::object record = withDevice(original, "Samsung " + std::to_string(round));
        auto change = order_operations::editOrder(original, [record] { return record; });
        print(round == 0 ? "edited order, record change folded into the board" : "  again",
              measure(session, version, [&] { session.saveChange(change); }));
    }
    // The same edit said as a whole changed document, which is then compared with the held one.
    for (int round = 0; round < (foldedOnly ? 0 : 2); ++round) {
        const Order original = session.board()->orders()[static_cast<std::size_t>(round) * 7 + 2];
        const std::int64_t version = session.version() + 1;
        answerSave(version);
        json::object record = withDevice(original, "Nokia " + std::to_string(round));
        WorkspaceSession::SnapshotChange change = [record](const json::object& held) {
            return snapshot::withKey(held, "orders", snapshot::replaceById(held, "orders", record));
        };
        print(round == 0 ? "edited order, whole document built and compared" : "  again",
              measure(session, version, [&] { session.saveChange(change, QStringLiteral("Заказ обновлён")); }));
    }

    // The fold alone, on this thread: what the worker does between the answer and the board.
    for (int round = 0; round < 3; ++round) {
        const Order& order = session.board()->orders()[5];
        const json::array one{json::object{{"collection", "orders"}, {"action", "replace"}, {"id", order.id},
                                           {"record", withDevice(order, "LG")}}};
        QElapsedTimer wall;
        wall.start();
        auto folded = session.board()->withChanges(one, session.version() + 1);
        const double foldMs = double(wall.nsecsElapsed()) / 1e6;
        folded.reset();
        std::printf("%-58s %8.1f ms (the board freed: %.1f ms in all)\n", round == 0 ? "one change folded, the fold alone" : "  again",
                    foldMs, double(wall.nsecsElapsed()) / 1e6);
    }

    // Ten other desks' edits, from the change feed.
    auto feedOfTen = [&](std::int64_t version, std::string_view device) {
        json::array changes;
        for (std::size_t i = 0; i < 10; ++i) {
            const Order& order = session.board()->orders()[100 + i * 997 % (orders - 200)];
            changes.push_back(json::object{{"version", version}, {"collection", "orders"}, {"action", "replace"},
                                           {"id", order.id}, {"record", withDevice(order, device)}});
        }
        return changes;
    };
    for (int round = 0; round < 3; ++round) {
        const std::int64_t version = session.version() + 1;
        const json::array changes = feedOfTen(version, "Xiaomi " + std::to_string(round));
        server.expect("GET", "/api/v1/workspace/changes", 200,
                      QByteArray::fromStdString(serializeJson(json::object{{"version", version}, {"changes", changes}})));
        print(round == 0 ? "catch-up of 10 changes, folded into the board" : "  again",
              measure(session, version, [&] { session.catchUp(); }));
    }
    // The same ten folded the way a catch-up did before: into a copy of the document, then the whole
    // board built again from it (run here on the UI thread, so its CPU time is the work itself).
    for (int round = 0; round < (foldedOnly ? 0 : 2); ++round) {
        const std::int64_t version = session.version() + 1;
        const json::array changes = feedOfTen(version, "Honor " + std::to_string(round));
        const std::shared_ptr<const OrderBoard> held = session.board();
        spinFor([] { return false; }, 300);
        Figures f;
        f.idleMiB = residentMiBNow();
        PeakMemory peak;
        QElapsedTimer wall;
        const double ui = threadCpuMs();
        wall.start();
        {
            json::object document(*held->workspace().snapshot(), json::storage_ptr());
            record_changes::apply(document, changes);
            const OrderBoard rebuilt(Workspace::fromJson(
                json::object{{"snapshot", std::move(document)}, {"version", version}, {"readOnly", false}}));
            f.uiCpuMs = threadCpuMs() - ui;
            f.wallMs = double(wall.nsecsElapsed()) / 1e6;
        }
        f.peakMiB = peak.stop();
        print(round == 0 ? "catch-up of 10 changes, document copied, board rebuilt" : "  again", f);
    }
    return 0;
}
