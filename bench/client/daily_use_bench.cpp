// A shop's day with a large order book, against our own server started here: sign-in to the first
// frame of the board, how long the window stops drawing while an order is saved, and resident memory
// over ten saves and ten refreshes. Prints its figures; run from the build tree:
//   veldorn-daily-use-bench [ORDERS]   (100000 by default)
#include "crm_api.h"
#include "orders_board_state.h"
#include "workspace_generator.h"
#include "workspace_session.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <unistd.h>

// Runs the client's session, board state and QML page against a child server process, one step
// after another on the UI thread. run() fills a fresh account through a bare CrmApi, times several
// throwaway Page objects, splits a load into its parts, and then keeps one last Page for the save
// and memory figures. Waiting is done by turning the event loop, in spinUntil or QCoro::waitFor,
// so replies, timers and animation go on meanwhile. The server must be up before a Page is made,
// and a Page must be signed in and loaded before its board is shown.
Q_IMPORT_QML_PLUGIN(Veldorn_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_ApiPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Veldorn_OrdersPlugin)

using namespace veldorn;

namespace {

// The account is created anew in the server's temporary data directory, so it lasts for one run.
const QString kEmail = QStringLiteral("bench@service.test");
const QString kPassword = QStringLiteral("пароль-для-замера");

// The second field of statm is the resident size in pages: 25600 pages of 4096 bytes give 100 MiB.
double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The condition is tested before the clock, so one that already holds returns true without turning
// the loop. The timeout is looked at between turns, so a slow handler or a slow `done` can overrun
// it.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 120000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Longest pause between two turns of the UI thread's event loop, and between two drawn frames, while
// it is being watched.
class PauseWatch : public QObject {
public:
    explicit PauseWatch(QQuickWindow* window) {
        // The tick sets the floor of the figure: an idle loop still shows a pause of about 2 ms.
        m_ticks.setInterval(2);
        connect(&m_ticks, &QTimer::timeout, this, [this] { note(m_lastTick, m_longestTick); });
        // A direct connection notes the time in the thread that emits the signal, at the swap
        // itself. A queued one would wait for the event loop and so measure its pauses instead of
        // the frames'.
        connect(
            window, &QQuickWindow::frameSwapped, this,
            [this] {
                ++m_frames;
                note(m_lastFrame, m_longestFrame);
            },
            Qt::DirectConnection);
    }
    void start() {
        m_clock.start();
        // Both marks start at zero together with the clock, so the wait for the first tick or
        // frame counts as a gap too.
        m_lastTick = m_lastFrame = 0;
        m_longestTick = m_longestFrame = 0;
        m_frames = 0;
        m_ticks.start();
    }
    void stop() { m_ticks.stop(); }
    qint64 longestTick() const { return m_longestTick; }
    qint64 longestFrame() const { return m_longestFrame; }
    int frames() const { return m_frames; }

private:
    // Keeps the widest distance between neighbouring calls: ticks at 2, 4 and 90 ms leave 86 in
    // `longest`.
    void note(qint64& last, qint64& longest) {
        const qint64 now = m_clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    QElapsedTimer m_clock;
    QTimer m_ticks;
    qint64 m_lastTick = 0, m_longestTick = 0, m_lastFrame = 0, m_longestFrame = 0;
    int m_frames = 0;
};

// Members are destroyed in reverse order, so the process is gone before its data directory is
// removed.
struct Server {
    QTemporaryDir dir;
    QProcess process;
    QString url;

    bool start() {
        quint16 port = 0;
        {
            QTcpServer probe;
            // Port 0 lets the system pick a free port. The probe closes at the end of this block,
            // which frees the number for the server to listen on.
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return false;
            port = probe.serverPort();
        }
        url = QStringLiteral("http://127.0.0.1:%1").arg(port);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The body limit is wide because run() uploads the whole generated book in a single save.
        process.start(QStringLiteral(VELDORN_SERVER_EXE),
                      {QStringLiteral("serve"), QStringLiteral("--listen"),
                       QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--data-dir"), dir.path(),
                       QStringLiteral("--body-limit"), QStringLiteral("512M")});
        if (!process.waitForStarted(10000))
            return false;
        // A started process may not be listening yet, so connections are tried until one succeeds.
        return spinUntil([&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            return socket.waitForConnected(100);
        });
    }
    ~Server() {
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
    }
};

// The signed-in page: the session, the board's state and the board drawn in a window.
struct Page {
    // Order matters: the session and the board state hold pointers to what is declared above them,
    // and the QML item, declared after the window and engine, is destroyed before both.
    CrmApi api;
    WorkspaceSession session;
    OrdersBoardState boardState;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> board;
    QStringList messages;

    explicit Page(const QString& url) : api(url) {
        session.setApi(&api);
        session.setUserName(QStringLiteral("Замер"));
        boardState.setSession(&session);
        QObject::connect(&session, &WorkspaceSession::actionMessage, &session,
                         [this](const QString& text) { messages << text; });
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The QML text in showBoard() finds the session and state by these names, so they are set
        // before it is created.
        engine.rootContext()->setContextProperty(QStringLiteral("benchSession"), &session);
        engine.rootContext()->setContextProperty(QStringLiteral("benchBoard"), &boardState);
        window.resize(1400, 900);
    }

    bool showBoard() {
        QQmlComponent component(&engine);
        // The endlessly moving rectangle keeps the window asking for frames. Without it a still
        // board would draw nothing, and a long gap between frames would not mean a stall.
        component.setData(
            "import QtQuick\nimport Veldorn.Orders\n"
            "OrdersBoard { session: benchSession; boardState: benchBoard; width: 1400; height: 900\n"
            "  Rectangle { width: 8; height: 8; NumberAnimation on x { from: 0; to: 300;"
            " duration: 1000; loops: Animation.Infinite } } }",
            QUrl(QStringLiteral("qrc:/bench/DailyUse.qml")));
        board.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!board) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return false;
        }
        board->setParentItem(window.contentItem());
        window.show();
        // Grabbing renders the window before it returns, so the caller's clock then includes the
        // first frame.
        return !window.grabWindow().isNull();
    }

    bool load() {
        session.load();
        // The wait relies on load() having raised isLoading by the time it returns, since the
        // condition is tested at once.
        return spinUntil([&] { return !session.isLoading(); }) && session.hasWorkspace();
    }

    // Edits an order near the end of the book, as the user would in the editor, and waits for the save.
    bool saveOneEdit(int round) {
        // With 100000 rows this is row 99995.
        const int row = boardState.orders()->count() - 5;
        boardState.openOrder(row);
        auto* form = boardState.editorForm();
        if (!form)
            return false;
        // Rounds 1 to 11 give 1, 2, 3, 4, 0, 1 and so on, so neighbouring rounds never pick the
        // same status.
        form->setStatusIndex(round % 5);
        if (!form->validate())
            return false;
        // Counted before the save starts, so a message left from an earlier round cannot end the
        // wait. The new message's opening words then tell a saved order from another outcome.
        const qsizetype before = messages.size();
        boardState.acceptEditedOrder();
        return spinUntil([&] { return messages.size() > before && !session.isSaving(); }) &&
               messages.last().startsWith(QStringLiteral("Заказ №"));
    }
};

int run(std::size_t orderCount) {
    Server server;
    if (!server.start()) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    // An account with a large order book.
    {
        CrmApi api(server.url);
        QCoro::waitFor(api.signUp(kEmail, QStringLiteral("Замер"), kPassword));
        const Workspace empty = QCoro::waitFor(api.loadWorkspace());
        json::value answer = parseJson(bench::generateWorkspaceAnswer(orderCount));
        auto snapshot =
            std::make_shared<const json::object>(std::move(answer.as_object()["snapshot"].as_object()));
        // The save names the version just loaded from the new account as the one it builds on.
        QCoro::waitFor(api.saveWorkspace(std::move(snapshot), empty.version));
    }
    std::printf("orders: %zu\n", orderCount);

    // Sign-in to the first frame of the board, three times; the best is what a warmed machine gives.
    qint64 best = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        QElapsedTimer clock;
        clock.start();
        // The page is built after the clock starts, so the sign-in part also holds the cost of
        // making the engine and window. The three parts add up to the total: marks at 300, 1500
        // and 1900 ms print as 300, 1200 and 400.
        Page page(server.url);
        QCoro::waitFor(page.api.signIn(kEmail, kPassword));
        const qint64 signedIn = clock.elapsed();
        if (!page.load())
            return 1;
        const qint64 loaded = clock.elapsed();
        if (!page.showBoard())
            return 1;
        const qint64 drawn = clock.elapsed();
        std::printf("sign-in to first frame: %lld ms (sign-in %lld, load %lld, first frame %lld)\n",
                    static_cast<long long>(drawn), static_cast<long long>(signedIn),
                    static_cast<long long>(loaded - signedIn), static_cast<long long>(drawn - loaded));
        // Minus one stands for no attempt yet.
        best = best < 0 ? drawn : std::min(best, drawn);
    }
    std::printf("sign-in to first frame, best of 3: %lld ms\n", static_cast<long long>(best));
    // Where a load's time goes: the call (transfer and strict reading), the reading alone, the board.
    {
        CrmApi api(server.url);
        QCoro::waitFor(api.signIn(kEmail, kPassword));
        QElapsedTimer clock;
        clock.start();
        Workspace loaded = QCoro::waitFor(api.loadWorkspace());
        const qint64 call = clock.elapsed();
        const std::string text = bench::generateWorkspaceAnswer(orderCount);
        // Restarted here so that generating the text is left out of the reading time.
        clock.restart();
        Workspace read = Workspace::fromText(text);
        const qint64 reading = clock.elapsed();
        clock.restart();
        // The workspace is moved in, so no copy of the book is counted as indexing.
        const OrderBoard board(std::move(loaded));
        const qint64 indexing = clock.elapsed();
        std::printf("load parts: call %lld ms (of which reading a text of the same size %lld ms), "
                    "board (order and search index) %lld ms\n",
                    static_cast<long long>(call), static_cast<long long>(reading), static_cast<long long>(indexing));
    }

    // This page stays alive to the end, so the later memory readings all include one shown board.
    Page page(server.url);
    QCoro::waitFor(page.api.signIn(kEmail, kPassword));
    if (!page.load() || !page.showBoard())
        return 1;
    const double shown = residentMiB();
    PauseWatch watch(&page.window);
    watch.start();
    QElapsedTimer saveClock;
    saveClock.start();
    if (!page.saveOneEdit(1)) {
        std::fprintf(stderr, "the save failed: %s\n",
                     qPrintable(page.messages.value(page.messages.size() - 1)));
        return 1;
    }
    watch.stop();
    std::printf(
        "save: %lld ms; longest UI-thread pause %lld ms; longest gap between frames %lld ms (%d frames)\n",
        static_cast<long long>(saveClock.elapsed()), static_cast<long long>(watch.longestTick()),
        static_cast<long long>(watch.longestFrame()), watch.frames());
    const double afterFirstSave = residentMiB();
    // Round 1 was the watched save, so rounds 2 to 11 are the ten. Growth is counted from after
    // that first save, which leaves its one-time cost out: 800 MiB growing to 840 prints +5.0%.
    for (int round = 2; round <= 11; ++round) {
        if (!page.saveOneEdit(round) || !page.load()) {
            std::fprintf(stderr, "round %d failed\n", round);
            return 1;
        }
    }
    const double afterRounds = residentMiB();
    std::printf("resident: board shown %.0f MiB, after the first save %.0f MiB, after ten saves and ten "
                "refreshes %.0f MiB (%+.1f%%)\n",
                shown, afterFirstSave, afterRounds, 100.0 * (afterRounds - afterFirstSave) / afterFirstSave);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The platform is chosen when the application object is made, so the default must be set
    // before it. A value already in the environment wins, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // Qt Quick Controls takes its style when its QML is first loaded, so this comes before any
    // Page.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const std::size_t orders = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000;
    return run(orders);
}
