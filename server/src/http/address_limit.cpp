#include "http/address_limit.h"

#include <utility>

namespace veldorn::server::http {

AddressLimit::Admission::Admission(Admission&& other) noexcept
    : m_limit(std::exchange(other.m_limit, nullptr)), m_address(std::move(other.m_address)) {}

AddressLimit::Admission::~Admission() {
    if (m_limit)
        m_limit->leave(m_address);
}

std::optional<AddressLimit::Admission> AddressLimit::admit(const std::string& address) {
    {
        std::lock_guard lock(m_mutex);
        std::size_t& open = m_open[address];
        if (open >= m_perAddress)
            return std::nullopt;
        ++open;
    }
    return std::optional<Admission>(std::in_place, *this, address);
}

void AddressLimit::leave(const std::string& address) {
    std::lock_guard lock(m_mutex);
    const auto it = m_open.find(address);
    if (it != m_open.end() && --it->second == 0)
        m_open.erase(it);
}

} // namespace veldorn::server::http
