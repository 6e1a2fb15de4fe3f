#include "workspace/snapshot_cache.h"

#include "core/gzip.h"

namespace veldorn::server {

std::string SnapshotCache::gzipAnswer(std::string_view plain) {
    return gzipCompress(plain, 1);
}

std::shared_ptr<const LoadAnswer> SnapshotCache::find(const std::string& orgId, std::int64_t version) {
    std::lock_guard lock(m_mutex);
    const auto it = m_byOrg.find(orgId);
    if (it == m_byOrg.end() || it->second->version != version)
        return nullptr;
    m_recent.splice(m_recent.begin(), m_recent, it->second);
    return it->second->answer;
}

void SnapshotCache::put(const std::string& orgId, std::int64_t version,
                        std::shared_ptr<const LoadAnswer> answer) {
    if (!answer || answer->bytes() > m_budget)
        return;
    std::lock_guard lock(m_mutex);
    if (const auto it = m_byOrg.find(orgId); it != m_byOrg.end()) {
        if (it->second->version > version)
            return; // a newer version is already here
        m_bytes -= it->second->charged;
        m_recent.erase(it->second);
        m_byOrg.erase(it);
    }
    const std::size_t charged = answer->bytes();
    m_bytes += charged;
    m_recent.push_front({orgId, version, std::move(answer), charged});
    m_byOrg[orgId] = m_recent.begin();
    evictPastBudget();
}

const std::string& SnapshotCache::gzipped(const std::string& orgId, const LoadAnswer& answer) {
    // Outside the lock: other organisations' loads go on while one answer is compressed.
    const std::string& bytes = answer.gzipped([this](std::string_view plain) {
        ++m_compressions;
        return m_compress(plain);
    });
    std::lock_guard lock(m_mutex);
    if (const auto it = m_byOrg.find(orgId); it != m_byOrg.end() && it->second->answer.get() == &answer) {
        m_bytes = m_bytes - it->second->charged + answer.bytes();
        it->second->charged = answer.bytes();
        evictPastBudget();
    }
    return bytes;
}

void SnapshotCache::evictPastBudget() {
    while (m_bytes > m_budget && !m_recent.empty()) {
        m_bytes -= m_recent.back().charged;
        m_byOrg.erase(m_recent.back().orgId);
        m_recent.pop_back();
    }
}

} // namespace veldorn::server
