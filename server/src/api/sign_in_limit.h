#pragma once

#include "storage/store.h"

#include <cstdint>
#include <string>

// Failed sign-ins, counted per account and source address: a stranger guessing from elsewhere is
// stopped after a few tries without locking the member out on their own machine. A higher ceiling
// for the account across all addresses stops guessing spread over many machines. A successful
// password reset forgets them all. A source address also has a ceiling over all accounts, known or
// not: every attempt costs a password hash, and a prober cycling through addresses would otherwise
// never meet a limit.
namespace veldorn::server::api {

inline constexpr std::int64_t kSignInWindow = 15 * 60;
inline constexpr std::int64_t kSignInFailuresPerAddress = 10;
inline constexpr std::int64_t kSignInFailuresPerAccount = 100;
inline constexpr std::int64_t kSignInFailuresPerSource = 30;

// True when sign-in for the account from that address is refused for now, password unchecked.
// A source past its ceiling over all accounts is refused for every account.
[[nodiscard]] bool signInLocked(Store& store, const std::string& emailKey, const std::string& source,
                                std::int64_t now);
void recordFailedSignIn(Store& store, const std::string& emailKey, const std::string& source,
                        std::int64_t now);
void forgetFailedSignIns(Store& store, const std::string& emailKey);

} // namespace veldorn::server::api
