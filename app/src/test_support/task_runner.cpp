#include "task_runner.h"

#include <QTest>

namespace veldorn::testing {

void detail::armWatchdog(QTimer& watchdog) {
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { qFatal("a task never finished"); });
    watchdog.start(60'000);
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

} // namespace veldorn::testing
