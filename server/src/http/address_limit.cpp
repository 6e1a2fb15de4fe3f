#include "http/address_limit.h"

#include <algorithm>
#include <utility>

namespace veldorn::server::http {

AddressLimit::AddressLimit(std::size_t perAddress, std::size_t threads)
    : m_perAddress(perAddress), m_crowdedAt(threads - threads / 4),
      m_fullAt(threads - std::max<std::size_t>(1, threads / 32)) {}

AddressLimit::Admission::Admission(Admission&& other) noexcept
    : m_limit(std::exchange(other.m_limit, nullptr)), m_address(std::move(other.m_address)) {}

AddressLimit::Admission::~Admission() {
    if (m_limit)
        m_limit->leave(m_address);
}

bool AddressLimit::Admission::yieldIfCrowded() {
    if (!m_limit)
        return false;
    // Judged and counted out under one lock: the idle connections of one address must not all see
    // it over its share at once and all close.
    std::lock_guard lock(m_limit->m_mutex);
    const std::size_t total = m_limit->m_total;
    if (total < m_limit->m_crowdedAt)
        return false;
    const std::size_t held = m_limit->m_open[m_address];
    if (total < m_limit->m_fullAt && held <= m_limit->shareAmong(m_limit->m_open.size()))
        return false;
    std::exchange(m_limit, nullptr)->leaveLocked(m_address);
    return true;
}

std::size_t AddressLimit::shareAmong(std::size_t addresses) const {
    return std::max<std::size_t>(1, m_crowdedAt / std::max<std::size_t>(1, addresses));
}

std::optional<AddressLimit::Admission> AddressLimit::admit(const std::string& address, bool capped) {
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_open.find(address);
        const std::size_t held = it == m_open.end() ? 0 : it->second;
        if (capped) {
            if (held >= m_perAddress || m_total >= m_fullAt)
                return std::nullopt;
            const std::size_t addresses = m_open.size() + (it == m_open.end() ? 1 : 0);
            if (m_total >= m_crowdedAt && held >= shareAmong(addresses))
                return std::nullopt;
        }
        ++m_open[address];
        ++m_total;
    }
    return std::optional<Admission>(std::in_place, *this, address);
}

std::size_t AddressLimit::open() const {
    std::lock_guard lock(m_mutex);
    return m_total;
}

void AddressLimit::leave(const std::string& address) {
    std::lock_guard lock(m_mutex);
    leaveLocked(address);
}

void AddressLimit::leaveLocked(const std::string& address) {
    --m_total;
    const auto it = m_open.find(address);
    if (it != m_open.end() && --it->second == 0)
        m_open.erase(it);
}

} // namespace veldorn::server::http
