#pragma once

#include "workspace/load_answer.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace veldorn::server {

// Recently loaded or saved workspace answers (plain, and gzip once asked for) by organisation and
// version. A version is never reused for other content, so an entry is valid for as long as the
// database still reports that version; several server instances on one database therefore stay
// correct. Bounded by total bytes, compressed copies included, least recently used out first.
class SnapshotCache {
public:
    explicit SnapshotCache(std::size_t budgetBytes, LoadAnswer::Compressor compress = gzipAnswer)
        : m_budget(budgetBytes), m_compress(std::move(compress)) {}

    // zlib level 1: chosen by measurement on a 100,000-order answer (bench/server/run_large.sh);
    // higher levels cost several times the time for a few percent fewer bytes.
    static std::string gzipAnswer(std::string_view plain);

    [[nodiscard]] std::shared_ptr<const LoadAnswer> find(const std::string& orgId, std::int64_t version);
    void put(const std::string& orgId, std::int64_t version, std::shared_ptr<const LoadAnswer> answer);
    // The answer's compressed bytes, made at most once per answer however many loads ask at once,
    // and then counted against the budget while the answer is here.
    [[nodiscard]] const std::string& gzipped(const std::string& orgId, const LoadAnswer& answer);
    // How many answers have been compressed so far.
    [[nodiscard]] std::size_t compressions() const { return m_compressions.load(); }

private:
    struct Entry {
        std::string orgId;
        std::int64_t version;
        std::shared_ptr<const LoadAnswer> answer;
        std::size_t charged; // bytes counted for it in m_bytes
    };
    void evictPastBudget();

    std::mutex m_mutex;
    std::size_t m_budget;
    std::size_t m_bytes = 0;
    LoadAnswer::Compressor m_compress;
    std::atomic<std::size_t> m_compressions{0};
    std::list<Entry> m_recent; // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_byOrg;
};

} // namespace veldorn::server
