#pragma once

#include "booking/public_offer.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace veldorn::server::booking {

// The offers of recently viewed booking pages by organisation, each with the workspace version it was
// read from, so that a view of an unchanged page reads and parses no settings. A version is never
// reused for other content, so an entry is right for as long as the database reports that version;
// several instances on one database stay correct. Bounded by the size of the records read, least
// recently used out first.
class OfferCache {
public:
    explicit OfferCache(std::size_t budgetBytes) : m_budget(budgetBytes) {}

    [[nodiscard]] std::shared_ptr<const PublicOffer> find(const std::string& orgId, std::int64_t version);
    // `bytes`: the size of the record the offer was read from.
    void put(const std::string& orgId, std::int64_t version, std::shared_ptr<const PublicOffer> offer,
             std::size_t bytes);

private:
    struct Entry {
        std::string orgId;
        std::int64_t version;
        std::shared_ptr<const PublicOffer> offer;
        std::size_t bytes;
    };

    std::mutex m_mutex;
    std::size_t m_budget;
    std::size_t m_bytes = 0;
    std::list<Entry> m_recent; // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_byOrg;
};

} // namespace veldorn::server::booking
