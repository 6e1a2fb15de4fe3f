#pragma once

#include "storage/store.h"

#include <cstdint>
#include <string>

// Failed sign-ins, counted per account and source (an address; IPv6 by /64): a stranger guessing from
// elsewhere is stopped after a few tries without locking the member out on their own machine. Past a
// higher ceiling for the account across all sources, guessing spread over many machines is slowed
// rather than the account locked: a source that has already failed for the account gets no further
// try until the window moves on, while one that has not failed, or that the account has signed in
// from before, still gets its tries. So nobody who knows an address can lock its owner out. A
// successful password reset forgets the account's failures. A source also has a ceiling over all
// accounts, known or not: every attempt costs a password hash, and a prober cycling through accounts
// would otherwise never meet a limit.
namespace veldorn::server::api {

inline constexpr std::int64_t kSignInWindow = 15 * 60;
inline constexpr std::int64_t kSignInFailuresPerAddress = 10;
inline constexpr std::int64_t kSignInFailuresPerAccount = 100;
inline constexpr std::int64_t kSignInFailuresPerSource = 30;
// How long a source the account has signed in from stays known.
inline constexpr std::int64_t kKnownSourceLifetime = 90 * 86400;

// True when sign-in for the account from that source is refused for now, password unchecked.
// A source past its ceiling over all accounts is refused for every account.
[[nodiscard]] bool signInLocked(Store& store, const std::string& emailKey, const std::string& source,
                                std::int64_t now);
void recordFailedSignIn(Store& store, const std::string& emailKey, const std::string& source,
                        std::int64_t now);
void forgetFailedSignIns(Store& store, const std::string& emailKey);
// After a successful sign-in (or sign-up) from the source.
void rememberSignInSource(Store& store, const std::string& emailKey, const std::string& source,
                          std::int64_t now);

} // namespace veldorn::server::api
