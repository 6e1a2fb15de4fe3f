#include "app/log_writer.h"

#include <chrono>

namespace veldorn::server {
namespace {

constexpr std::size_t kMaxPending = std::size_t(4) << 20;
// Lines go out at least this often, or sooner once this much has gathered. Waking the writer for
// every line would cost a system call per request.
constexpr auto kFlushInterval = std::chrono::milliseconds(20);
constexpr std::size_t kFlushBytes = 64 * 1024;

} // namespace

LogWriter::LogWriter(std::FILE* out) : m_out(out), m_thread([this] { run(); }) {}

LogWriter::~LogWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_hasLines.notify_one();
    m_thread.join();
}

void LogWriter::write(std::string_view line) {
    bool wake;
    {
        std::unique_lock lock(m_mutex);
        m_hasRoom.wait(lock, [&] { return m_pending.size() < kMaxPending || m_stopping; });
        const std::size_t before = m_pending.size();
        m_pending.append(line);
        m_pending.push_back('\n');
        // The writer sleeps until a first line arrives, then gathers for a while: it is woken for
        // that first line and when a batch is full, not for every line.
        wake = before == 0 || (before < kFlushBytes && m_pending.size() >= kFlushBytes);
    }
    if (wake)
        m_hasLines.notify_one();
}

void LogWriter::run() {
    std::string batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_hasLines.wait(lock, [&] { return !m_pending.empty() || m_stopping; });
        if (m_pending.empty())
            return; // stopping, and everything is out
        m_hasLines.wait_for(lock, kFlushInterval,
                            [&] { return m_pending.size() >= kFlushBytes || m_stopping; });
        batch.swap(m_pending);
        lock.unlock();
        m_hasRoom.notify_all();
        std::fwrite(batch.data(), 1, batch.size(), m_out);
        std::fflush(m_out);
        batch.clear();
        lock.lock();
    }
}

} // namespace veldorn::server
