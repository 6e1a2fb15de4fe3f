#include "api/sign_in_limit.h"

namespace veldorn::server::api {
namespace {

// Stored addresses never hold a blank, so the prefix of one account's buckets is no other's.
std::string accountPrefix(const std::string& emailKey) {
    return "sign-in:" + emailKey + " ";
}

std::string accountBucket(const std::string& emailKey) {
    return accountPrefix(emailKey) + "any";
}

std::string sourceBucket(const std::string& emailKey, const std::string& source) {
    return accountPrefix(emailKey) + "from " + source;
}

// Not under any account's prefix, so a password reset does not clear a prober's count.
std::string anyAccountBucket(const std::string& source) {
    return "sign-in-source:" + source;
}

} // namespace

bool signInLocked(Store& store, const std::string& emailKey, const std::string& source, std::int64_t now) {
    const std::int64_t since = now - kSignInWindow;
    return store.countEvents(anyAccountBucket(source), since) >= kSignInFailuresPerSource ||
           store.countEvents(sourceBucket(emailKey, source), since) >= kSignInFailuresPerAddress ||
           store.countEvents(accountBucket(emailKey), since) >= kSignInFailuresPerAccount;
}

void recordFailedSignIn(Store& store, const std::string& emailKey, const std::string& source,
                        std::int64_t now) {
    store.addEvent(sourceBucket(emailKey, source), now);
    store.addEvent(accountBucket(emailKey), now);
    store.addEvent(anyAccountBucket(source), now);
}

void forgetFailedSignIns(Store& store, const std::string& emailKey) {
    store.clearEvents(accountPrefix(emailKey));
}

} // namespace veldorn::server::api
