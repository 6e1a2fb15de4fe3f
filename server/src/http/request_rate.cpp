/*
 * Makes the sweep, the lookup and the count of one request a single step under the mutex.
 */
#include "http/request_rate.h"

namespace veldorn::server::http {

bool RequestRate::admit(const std::string& key, std::int64_t now) {
    std::lock_guard lock(m_mutex);
    if (now - m_lastSweep >= m_window) {
        std::erase_if(m_counts,
                      [&](const auto& entry) { return now - entry.second.windowStart >= m_window; });
        m_lastSweep = now;
    }
    auto it = m_counts.find(key);
    if (it == m_counts.end()) {
        if (m_counts.size() >= m_maxKeys)
            return true;
        it = m_counts.emplace(key, Count{now, 0}).first;
    } else if (now - it->second.windowStart >= m_window) {
        it->second = Count{now, 0};
    }
    // Tested before the increment: with an allowance of 3, the first three requests see 0, 1 and 2
    // and pass; the fourth sees 3 and is refused uncounted.
    if (it->second.requests >= m_allowed)
        return false;
    ++it->second.requests;
    return true;
}

} // namespace veldorn::server::http
