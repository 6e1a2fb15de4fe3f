#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace veldorn::server::testing {

// The real executable in a process of its own, for what only a process shows: its memory, a kill.
class ChildServer {
public:
    // Runs `binary serve` on a free loopback port with `args` added; its output goes to `logFile`.
    ChildServer(const std::string& binary, const std::vector<std::string>& args, const std::string& logFile);
    ~ChildServer();
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    void kill();
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] pid_t pid() const { return m_pid; }
    // A "VmRSS", "VmHWM" and the like of /proc/PID/status, in bytes (0 when unreadable).
    [[nodiscard]] std::size_t memory(const std::string& field) const;
    // Starts the high-water mark ("VmHWM") afresh from the current resident size.
    void resetPeakMemory() const;

private:
    pid_t m_pid = -1;
    int m_port = -1;
};

} // namespace veldorn::server::testing
