#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace veldorn::server::db {

// Coalesces concurrent lookups by key into batched queries. A caller that finds fewer than
// `maxInFlight` batches running takes everything waiting (up to `maxBatch` keys) and runs one query
// for it; callers arriving meanwhile wait and go in the next batch. Under load one database round
// trip then answers many requests; a lone caller runs its query at once, as without batching. Every
// answer comes from a query started after the caller asked, so nothing is served stale.
template <typename Record> class LookupBatcher {
public:
    // Answers the keys it was given that exist; keys may repeat.
    using Fetch = std::function<std::unordered_map<std::string, Record>(const std::vector<std::string>&)>;

    LookupBatcher(Fetch fetch, std::size_t maxInFlight, std::size_t maxBatch)
        : m_fetch(std::move(fetch)), m_maxInFlight(maxInFlight ? maxInFlight : 1),
          m_maxBatch(maxBatch ? maxBatch : 1) {}

    std::optional<Record> find(const std::string& key) {
        Waiter self{&key};
        std::unique_lock lock(m_mutex);
        m_pending.push_back(&self);
        while (!self.done) {
            if (m_inFlight < m_maxInFlight)
                lead(lock);
            else
                self.wake.wait(lock);
        }
        if (self.error)
            std::rethrow_exception(self.error);
        return std::move(self.result);
    }

private:
    struct Waiter {
        const std::string* key;
        std::optional<Record> result;
        std::exception_ptr error;
        bool done = false;
        std::condition_variable wake;
    };

    // Runs one batch from the front of the queue; called and returns with the lock held.
    void lead(std::unique_lock<std::mutex>& lock) {
        const std::size_t count = std::min(m_pending.size(), m_maxBatch);
        std::vector<Waiter*> batch(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(count));
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(count));
        ++m_inFlight;
        lock.unlock();
        std::unordered_map<std::string, Record> found;
        std::exception_ptr error;
        try {
            std::vector<std::string> keys;
            keys.reserve(batch.size());
            for (const Waiter* waiter : batch)
                keys.push_back(*waiter->key);
            found = m_fetch(keys);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        --m_inFlight;
        for (Waiter* waiter : batch) {
            if (error)
                waiter->error = error;
            else if (const auto it = found.find(*waiter->key); it != found.end())
                waiter->result = it->second;
            waiter->done = true;
            waiter->wake.notify_one();
        }
        // Whoever waits longest leads the next batch.
        if (!m_pending.empty())
            m_pending.front()->wake.notify_one();
    }

    Fetch m_fetch;
    const std::size_t m_maxInFlight;
    const std::size_t m_maxBatch;
    std::mutex m_mutex;
    std::vector<Waiter*> m_pending;
    std::size_t m_inFlight = 0;
};

} // namespace veldorn::server::db
