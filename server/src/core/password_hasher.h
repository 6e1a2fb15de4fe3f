#pragma once

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veldorn::server {

// Thrown instead of hashing when as many hashes as allowed are already running.
class HashingBusy : public std::runtime_error {
public:
    HashingBusy() : std::runtime_error("all password hashing slots are taken") {}
};

// Argon2id through libsodium: 2 passes over 19 MiB per hash. Checking an unknown account runs the
// same work against a dummy hash, so a wrong e-mail and a wrong password take the same time.
// Each hash holds its 19 MiB while it runs, so only a few run at once: past the bound a caller gets
// HashingBusy at once rather than queueing (and holding its request thread) behind the others.
class PasswordHasher {
public:
    PasswordHasher();
    // How many hashes and checks may run at once (at least 1).
    void setMaxRunning(std::size_t count) { m_maxRunning = count < 1 ? 1 : count; }
    [[nodiscard]] std::string hash(std::string_view password) const;
    [[nodiscard]] bool verify(std::string_view password, const std::string& stored) const;
    // The work of a failed check, for accounts that do not exist.
    void verifyDummy(std::string_view password) const;

private:
    class Slot;

    // Before m_dummy: the constructor hashes it.
    std::size_t m_maxRunning = 2;
    mutable std::atomic<std::size_t> m_running{0};
    std::string m_dummy;
};

} // namespace veldorn::server
