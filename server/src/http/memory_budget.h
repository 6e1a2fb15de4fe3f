#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace veldorn::server::http {

// Memory that large requests reserve for their bodies, so that many at once wait or are refused
// instead of the server running out of memory. Each reservation belongs to an owner (the
// organisation that saves), and one owner holds at most its share of the budget, so that one
// organisation's saves, however many, leave room for everyone else's. A single reservation larger
// than the whole budget (or the share) is still admitted when nothing else holds any (of that
// owner's): the largest request the limits allow must be possible, alone.
class MemoryBudget {
public:
    MemoryBudget(std::size_t bytes, std::size_t sharePerOwner) : m_total(bytes), m_share(sharePerOwner) {}

    // Held memory, given back when it goes out of scope.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease();
        // Raises the reservation to `bytes` in all, waiting until `until` for room; false past it.
        [[nodiscard]] bool growTo(std::size_t bytes, std::chrono::steady_clock::time_point until);
        [[nodiscard]] std::size_t bytes() const { return m_bytes; }
        [[nodiscard]] bool held() const { return m_budget != nullptr; }

    private:
        friend class MemoryBudget;
        Lease(MemoryBudget* budget, std::string owner, std::size_t bytes)
            : m_budget(budget), m_owner(std::move(owner)), m_bytes(bytes) {}
        void release();
        MemoryBudget* m_budget = nullptr;
        std::string m_owner;
        std::size_t m_bytes = 0;
    };

    // `bytes` for `owner` as soon as they fit, waiting until `until`; nothing past it.
    [[nodiscard]] std::optional<Lease> reserve(const std::string& owner, std::size_t bytes,
                                               std::chrono::steady_clock::time_point until);
    [[nodiscard]] std::size_t reserved() const;
    [[nodiscard]] std::size_t reservedBy(const std::string& owner) const;

private:
    bool take(const std::string& owner, std::size_t bytes, std::size_t alreadyHeld,
              std::chrono::steady_clock::time_point until);
    void give(const std::string& owner, std::size_t bytes);

    const std::size_t m_total;
    const std::size_t m_share;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    std::size_t m_used = 0;
    std::map<std::string, std::size_t> m_usedBy;
};

} // namespace veldorn::server::http
