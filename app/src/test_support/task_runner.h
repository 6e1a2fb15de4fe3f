#pragma once

#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <utility>
#include <variant>

namespace veldorn::testing {

// What a finished task gave: its value, or the exception it raised.
template <typename T> struct Outcome {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Value> value;
    std::exception_ptr error;

    // The raised exception when it is an E; none when the task succeeded or raised something else.
    template <typename E> [[nodiscard]] std::optional<E> failure() const {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }

    // The value, or the task's exception raised again: for tests that meet failures with EXPECT_THROW.
    T take() {
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*value);
    }
};

// A task started and left to run while the test goes on; its outcome is there once it has finished.
template <typename T> class Running {
public:
    struct State {
        Outcome<T> outcome;
        bool finished = false;
        QEventLoop* loop = nullptr; // quit when the task finishes
    };

    Running(std::shared_ptr<State> state, QCoro::Task<void> driver)
        : m_state(std::move(state)), m_driver(std::move(driver)) {}

    [[nodiscard]] bool finished() const { return m_state->finished; }
    [[nodiscard]] const Outcome<T>& outcome() const { return m_state->outcome; }
    [[nodiscard]] Outcome<T> takeOutcome() { return std::move(m_state->outcome); }
    void quitWhenFinished(QEventLoop* loop) { m_state->loop = loop; }

private:
    std::shared_ptr<State> m_state;
    QCoro::Task<void> m_driver;
};

namespace detail {

// Owns its share of the state, so a test may drop the Running before the task ends.
template <typename T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::shared_ptr<typename Running<T>::State> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->outcome.value.emplace();
        } else {
            state->outcome.value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->outcome.error = std::current_exception();
    }
    state->finished = true;
    if (state->loop)
        state->loop->quit();
}

// Not a time limit on the code under test: a hung task must end the run instead of stalling it.
void armWatchdog(QTimer& watchdog);

} // namespace detail

template <typename T> [[nodiscard]] Running<T> start(QCoro::Task<T> task) {
    auto state = std::make_shared<typename Running<T>::State>();
    QCoro::Task<void> driver = detail::settle(std::move(task), state);
    return Running<T>(std::move(state), std::move(driver));
}

// Runs the event loop until the task has finished.
template <typename T> [[nodiscard]] Outcome<T> run(QCoro::Task<T> task) {
    QEventLoop loop;
    QTimer watchdog;
    detail::armWatchdog(watchdog);
    Running<T> running = start(std::move(task));
    running.quitWhenFinished(&loop);
    while (!running.finished())
        loop.exec();
    return running.takeOutcome();
}

// Runs the event loop until both tasks, started together, have finished.
template <typename A, typename B>
[[nodiscard]] std::pair<Outcome<A>, Outcome<B>> runBoth(QCoro::Task<A> first, QCoro::Task<B> second) {
    QEventLoop loop;
    QTimer watchdog;
    detail::armWatchdog(watchdog);
    Running<A> a = start(std::move(first));
    Running<B> b = start(std::move(second));
    a.quitWhenFinished(&loop);
    b.quitWhenFinished(&loop);
    while (!a.finished() || !b.finished())
        loop.exec();
    return {a.takeOutcome(), b.takeOutcome()};
}

// Runs the event loop until `done` holds or the generous guard runs out; gives `done()` at the end.
[[nodiscard]] bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60'000);

} // namespace veldorn::testing
