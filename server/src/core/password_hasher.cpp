#include "core/password_hasher.h"

#include <sodium.h>
#include <stdexcept>

namespace veldorn::server {
namespace {

constexpr unsigned long long kOpsLimit = 2;
constexpr std::size_t kMemLimit = 19u * 1024u * 1024u;

} // namespace

// One running hash; taken without waiting.
class PasswordHasher::Slot {
public:
    explicit Slot(const PasswordHasher& hasher) : m_running(hasher.m_running) {
        if (m_running.fetch_add(1) >= hasher.m_maxRunning) {
            m_running.fetch_sub(1);
            throw HashingBusy();
        }
    }
    ~Slot() { m_running.fetch_sub(1); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

private:
    std::atomic<std::size_t>& m_running;
};

PasswordHasher::PasswordHasher() : m_dummy(hash("veldorn-dummy-password")) {}

std::string PasswordHasher::hash(std::string_view password) const {
    const Slot slot(*this);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), kOpsLimit, kMemLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool PasswordHasher::verify(std::string_view password, const std::string& stored) const {
    const Slot slot(*this);
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

void PasswordHasher::verifyDummy(std::string_view password) const {
    (void)verify(password, m_dummy);
}

} // namespace veldorn::server
