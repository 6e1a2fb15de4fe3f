#include "http/memory_budget.h"

#include <utility>

namespace veldorn::server::http {

MemoryBudget::Lease::Lease(Lease&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_owner(std::move(other.m_owner)),
      m_bytes(std::exchange(other.m_bytes, 0)) {}

MemoryBudget::Lease& MemoryBudget::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        release();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_owner = std::move(other.m_owner);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

MemoryBudget::Lease::~Lease() {
    release();
}

void MemoryBudget::Lease::release() {
    if (m_budget)
        m_budget->give(m_owner, m_bytes);
    m_budget = nullptr;
    m_bytes = 0;
}

bool MemoryBudget::Lease::growTo(std::size_t bytes, std::chrono::steady_clock::time_point until) {
    if (!m_budget || bytes <= m_bytes)
        return m_budget != nullptr;
    if (!m_budget->take(m_owner, bytes - m_bytes, m_bytes, until))
        return false;
    m_bytes = bytes;
    return true;
}

std::optional<MemoryBudget::Lease> MemoryBudget::reserve(const std::string& owner, std::size_t bytes,
                                                         std::chrono::steady_clock::time_point until) {
    if (!take(owner, bytes, 0, until))
        return std::nullopt;
    return Lease(this, owner, bytes);
}

std::size_t MemoryBudget::reserved() const {
    std::lock_guard lock(m_mutex);
    return m_used;
}

std::size_t MemoryBudget::reservedBy(const std::string& owner) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_usedBy.find(owner);
    return it == m_usedBy.end() ? 0 : it->second;
}

bool MemoryBudget::take(const std::string& owner, std::size_t bytes, std::size_t alreadyHeld,
                        std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(m_mutex);
    const auto fits = [&] {
        const auto it = m_usedBy.find(owner);
        const std::size_t ownerUsed = it == m_usedBy.end() ? 0 : it->second;
        return (m_used + bytes <= m_total || m_used == alreadyHeld) &&
               (ownerUsed + bytes <= m_share || ownerUsed == alreadyHeld);
    };
    if (!m_freed.wait_until(lock, until, fits))
        return false;
    m_used += bytes;
    m_usedBy[owner] += bytes;
    return true;
}

void MemoryBudget::give(const std::string& owner, std::size_t bytes) {
    {
        std::lock_guard lock(m_mutex);
        m_used -= bytes;
        const auto it = m_usedBy.find(owner);
        if (it != m_usedBy.end() && (it->second -= bytes) == 0)
            m_usedBy.erase(it);
    }
    m_freed.notify_all();
}

} // namespace veldorn::server::http
