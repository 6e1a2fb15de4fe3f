#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace veldorn::server::http {

// Open connections per client address, so that one machine cannot take every connection thread.
class AddressLimit {
public:
    explicit AddressLimit(std::size_t perAddress) : m_perAddress(perAddress) {}

    // One open connection of an address, counted while it lives.
    class Admission {
    public:
        Admission(AddressLimit& limit, std::string address)
            : m_limit(&limit), m_address(std::move(address)) {}
        Admission(Admission&& other) noexcept;
        ~Admission();
        Admission(const Admission&) = delete;
        Admission& operator=(const Admission&) = delete;
        Admission& operator=(Admission&&) = delete;

    private:
        AddressLimit* m_limit;
        std::string m_address;
    };

    // Nothing when `address` already has its allowance of open connections.
    [[nodiscard]] std::optional<Admission> admit(const std::string& address);

private:
    void leave(const std::string& address);

    const std::size_t m_perAddress;
    std::mutex m_mutex;
    std::map<std::string, std::size_t> m_open;
};

} // namespace veldorn::server::http
