#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace veldorn::server {

// The request log. Request threads only append a line to a buffer; one writer thread puts whole
// batches out with one write each, every few milliseconds. Writing and flushing under a shared lock made
// every request thread queue behind the one writing, which capped the server's rate far below what it can
// serve. Lines are never cut or interleaved; destruction writes out whatever is still buffered.
class LogWriter {
public:
    explicit LogWriter(std::FILE* out);
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Appends one line (the newline is added). Waits only when the writer has fallen far behind,
    // so that a stalled output cannot grow the buffer without bound.
    void write(std::string_view line);

private:
    void run();

    std::FILE* m_out;
    std::mutex m_mutex;
    std::condition_variable m_hasLines;
    std::condition_variable m_hasRoom;
    std::string m_pending;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace veldorn::server
