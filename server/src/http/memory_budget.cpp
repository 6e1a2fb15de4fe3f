#include "http/memory_budget.h"

#include <utility>

namespace veldorn::server::http {

MemoryBudget::Lease::Lease(Lease&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(std::exchange(other.m_bytes, 0)) {}

MemoryBudget::Lease& MemoryBudget::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        if (m_budget)
            m_budget->give(m_bytes);
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

MemoryBudget::Lease::~Lease() {
    if (m_budget)
        m_budget->give(m_bytes);
}

bool MemoryBudget::Lease::growTo(std::size_t bytes, std::chrono::steady_clock::time_point until) {
    if (!m_budget || bytes <= m_bytes)
        return m_budget != nullptr;
    if (!m_budget->take(bytes - m_bytes, m_bytes, until))
        return false;
    m_bytes = bytes;
    return true;
}

std::optional<MemoryBudget::Lease> MemoryBudget::reserve(std::size_t bytes,
                                                         std::chrono::steady_clock::time_point until) {
    if (!take(bytes, 0, until))
        return std::nullopt;
    return Lease(this, bytes);
}

std::size_t MemoryBudget::reserved() const {
    std::lock_guard lock(m_mutex);
    return m_used;
}

bool MemoryBudget::take(std::size_t bytes, std::size_t alreadyHeld,
                        std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(m_mutex);
    const auto fits = [&] { return m_used + bytes <= m_total || m_used == alreadyHeld; };
    if (!m_freed.wait_until(lock, until, fits))
        return false;
    m_used += bytes;
    return true;
}

void MemoryBudget::give(std::size_t bytes) {
    {
        std::lock_guard lock(m_mutex);
        m_used -= bytes;
    }
    m_freed.notify_all();
}

} // namespace veldorn::server::http
