#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <utility>

namespace veldorn {

// Writing or reading a large workspace (tens of megabytes) takes longer than a frame. Such work runs
// on one background thread and is awaited on the UI thread, so the window keeps drawing while the
// rules keep their order. One thread, kept alive: the work comes one piece at a time, and the memory a
// piece gives back is reused by the next instead of growing another allocator arena.
QThreadPool& offThreadPool();

// Runs `work` on that thread; its result, or the exception it raised, reaches the awaiting coroutine.
template <typename Work> QCoro::Task<std::invoke_result_t<Work&>> runOffThread(Work work) {
    using Result = std::invoke_result_t<Work&>;
    // Results travel through a QFuture, which copies them: a pointer keeps that cheap for a workspace.
    struct Outcome {
        std::shared_ptr<Result> value;
        std::exception_ptr failure;
    };
    QFuture<Outcome> future = QtConcurrent::run(&offThreadPool(), [work = std::move(work)]() mutable {
        Outcome outcome;
        try {
            outcome.value = std::make_shared<Result>(work());
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await future;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return std::move(*outcome.value);
}

// Drops `held` on that thread: the last reference to a large workspace frees hundreds of thousands
// of blocks, which the UI thread should not wait for.
void releaseOffThread(std::shared_ptr<const void> held);

} // namespace veldorn
