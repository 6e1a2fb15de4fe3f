#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace veldorn::server {

// Recently loaded or saved workspace answers (the framed document) by organisation and version. A version is never reused for other
// content, so an entry is valid for as long as the database still reports that version; several
// server instances on one database therefore stay correct. Bounded by total bytes, least recently
// used out first.
class SnapshotCache {
public:
    explicit SnapshotCache(std::size_t budgetBytes) : m_budget(budgetBytes) {}

    [[nodiscard]] std::shared_ptr<const std::string> find(const std::string& orgId, std::int64_t version);
    void put(const std::string& orgId, std::int64_t version, std::shared_ptr<const std::string> snapshot);

private:
    struct Entry {
        std::string orgId;
        std::int64_t version;
        std::shared_ptr<const std::string> snapshot;
    };
    std::mutex m_mutex;
    std::size_t m_budget;
    std::size_t m_bytes = 0;
    std::list<Entry> m_recent; // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_byOrg;
};

} // namespace veldorn::server
