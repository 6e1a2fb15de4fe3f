#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

namespace veldorn::server::http {

// Memory that large requests reserve before their bodies are read, so that many at once wait or are
// refused instead of the server running out of memory. One reservation larger than the whole budget
// is still admitted when nothing else holds any: the largest request the limits allow must be
// possible, alone.
class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t bytes) : m_total(bytes) {}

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

    private:
        friend class MemoryBudget;
        Lease(MemoryBudget* budget, std::size_t bytes) : m_budget(budget), m_bytes(bytes) {}
        MemoryBudget* m_budget = nullptr;
        std::size_t m_bytes = 0;
    };

    // `bytes` as soon as they fit, waiting until `until`; nothing past it.
    [[nodiscard]] std::optional<Lease> reserve(std::size_t bytes,
                                               std::chrono::steady_clock::time_point until);
    [[nodiscard]] std::size_t reserved() const;

private:
    bool take(std::size_t bytes, std::size_t alreadyHeld, std::chrono::steady_clock::time_point until);
    void give(std::size_t bytes);

    const std::size_t m_total;
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    std::size_t m_used = 0;
};

} // namespace veldorn::server::http
