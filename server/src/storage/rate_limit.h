#pragma once

#include "storage/store.h"

#include <cstdint>
#include <string>

// A sliding-window limit over the store's event counters: at most `allowed` events in the last
// `window` seconds for one key (a source address, an organisation, a recipient). The counters live
// in the database, so every instance on it shares them.
namespace veldorn::server {

struct RateLimit {
    const char* name; // the counter's bucket prefix, one per limit
    std::int64_t window;
    std::int64_t allowed;
};

[[nodiscard]] bool withinLimit(Store& store, const RateLimit& limit, const std::string& key,
                               std::int64_t now);
void countTowards(Store& store, const RateLimit& limit, const std::string& key, std::int64_t now);
// withinLimit and countTowards as one step, for limits that concurrent requests race for: true (and
// counted) when the limit had room.
[[nodiscard]] bool takeWithinLimit(Store& store, const RateLimit& limit, const std::string& key,
                                   std::int64_t now);

} // namespace veldorn::server
