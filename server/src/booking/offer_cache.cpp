#include "booking/offer_cache.h"

namespace veldorn::server::booking {

std::shared_ptr<const PublicOffer> OfferCache::find(const std::string& orgId, std::int64_t version) {
    std::lock_guard lock(m_mutex);
    const auto it = m_byOrg.find(orgId);
    if (it == m_byOrg.end() || it->second->version != version)
        return nullptr;
    m_recent.splice(m_recent.begin(), m_recent, it->second);
    return it->second->offer;
}

void OfferCache::put(const std::string& orgId, std::int64_t version, std::shared_ptr<const PublicOffer> offer,
                     std::size_t bytes) {
    std::lock_guard lock(m_mutex);
    if (const auto it = m_byOrg.find(orgId); it != m_byOrg.end()) {
        // A slower reader of an older version does not replace a newer one.
        if (it->second->version > version)
            return;
        m_bytes -= it->second->bytes;
        m_recent.erase(it->second);
        m_byOrg.erase(it);
    }
    m_recent.push_front(Entry{orgId, version, std::move(offer), bytes});
    m_byOrg[orgId] = m_recent.begin();
    m_bytes += bytes;
    while (m_bytes > m_budget && !m_recent.empty()) {
        m_bytes -= m_recent.back().bytes;
        m_byOrg.erase(m_recent.back().orgId);
        m_recent.pop_back();
    }
}

} // namespace veldorn::server::booking
