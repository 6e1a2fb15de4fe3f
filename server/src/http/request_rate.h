#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace veldorn::server::http {

// Requests per key (a client's limit key) in fixed windows, counted in memory: for the pages anyone
// may open, where a database write per view would itself be the load. Each instance counts its own.
// Keys whose window is over are swept once a window; past `maxKeys` keys at once a new key is let
// through uncounted, so a flood from very many addresses cannot grow the table without end.
class RequestRate {
public:
    RequestRate(std::int64_t windowSeconds, std::int64_t allowed, std::size_t maxKeys = 100'000)
        : m_window(windowSeconds), m_allowed(allowed), m_maxKeys(maxKeys) {}

    // Counts one request of `key` at `now` (seconds); false when the key has had its allowance in the
    // current window.
    [[nodiscard]] bool admit(const std::string& key, std::int64_t now);
    [[nodiscard]] std::int64_t windowSeconds() const { return m_window; }

private:
    struct Count {
        std::int64_t windowStart = 0;
        std::int64_t requests = 0;
    };

    const std::int64_t m_window;
    const std::int64_t m_allowed;
    const std::size_t m_maxKeys;
    std::mutex m_mutex;
    std::int64_t m_lastSweep = 0;
    std::unordered_map<std::string, Count> m_counts;
};

} // namespace veldorn::server::http
