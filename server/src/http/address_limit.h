#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace veldorn::server::http {

// Open connections per client address and in all, so that neither one machine nor a few together
// take every connection thread. Below a quarter short of the threads, any address may open up to its
// allowance. Past that, connections run short: an address is admitted only while it holds fewer than
// an equal share of the rest, so an address with few (a shop opening its first) still gets in while
// the ones holding many are refused, and their idle connections give their threads back. A few
// threads are never handed to a connection at all, so that a new one is always judged at once
// instead of waiting in the queue behind the connections that hold the others.
class AddressLimit {
public:
    AddressLimit(std::size_t perAddress, std::size_t threads);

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

        // For a connection waiting idle for its next request: true, and the connection no longer
        // counted, when it should close to make room. That is when connections run short and its
        // address holds more than its equal share, or when none are left to hand out at all.
        [[nodiscard]] bool yieldIfCrowded();

    private:
        AddressLimit* m_limit;
        std::string m_address;
    };

    // Nothing when `address` already has its allowance of open connections or more than its share
    // once they run short. An uncapped address (a trusted proxy, carrying many clients) is always
    // admitted, and counted.
    [[nodiscard]] std::optional<Admission> admit(const std::string& address, bool capped = true);
    [[nodiscard]] std::size_t open() const;

private:
    void leave(const std::string& address);
    void leaveLocked(const std::string& address);
    // An equal share of the threads below the crowded mark among `addresses`.
    [[nodiscard]] std::size_t shareAmong(std::size_t addresses) const;

    const std::size_t m_perAddress;
    const std::size_t m_crowdedAt;
    const std::size_t m_fullAt;
    mutable std::mutex m_mutex;
    std::map<std::string, std::size_t> m_open;
    std::size_t m_total = 0;
};

} // namespace veldorn::server::http
