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
    if (store.countEvents(anyAccountBucket(source), since) >= kSignInFailuresPerSource)
        return true;
    const std::int64_t fromHere = store.countEvents(sourceBucket(emailKey, source), since);
    if (fromHere >= kSignInFailuresPerAddress)
        return true;
    // Others' failures never hold back a source that has not failed itself.
    if (fromHere == 0)
        return false;
    return store.countEvents(accountBucket(emailKey), since) >= kSignInFailuresPerAccount &&
           !store.knownSignInSource(emailKey, source, now - kKnownSourceLifetime);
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

void rememberSignInSource(Store& store, const std::string& emailKey, const std::string& source,
                          std::int64_t now) {
    store.rememberSignInSource(emailKey, source, now);
}

} // namespace veldorn::server::api
