#include "storage/rate_limit.h"

namespace veldorn::server {
namespace {

std::string bucket(const RateLimit& limit, const std::string& key) {
    return std::string(limit.name) + ":" + key;
}

} // namespace

bool withinLimit(Store& store, const RateLimit& limit, const std::string& key, std::int64_t now) {
    return store.countEvents(bucket(limit, key), now - limit.window) < limit.allowed;
}

bool takeWithinLimit(Store& store, const RateLimit& limit, const std::string& key, std::int64_t now) {
    return store.takeEvent(bucket(limit, key), now - limit.window, limit.allowed, now);
}

void countTowards(Store& store, const RateLimit& limit, const std::string& key, std::int64_t now) {
    store.addEvent(bucket(limit, key), now);
}

} // namespace veldorn::server
