#pragma once

#include "app/config.h"
#include "core/clock.h"
#include "core/password_hasher.h"
#include "http/request_rate.h"
#include "mail/mailer.h"
#include "storage/store.h"
#include "workspace/snapshot_cache.h"

#include <functional>
#include <memory>
#include <string>

namespace veldorn::server {

// What every route needs, built once per server.
struct Services {
    Config config;
    std::shared_ptr<Store> store;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Mailer> mailer;
    PasswordHasher hasher;
    SnapshotCache snapshots{256u * 1024u * 1024u};
    // Requests to the public pages per client address: two a second on average is more than a person
    // clicking through them, and a shared office line has room to spare.
    http::RequestRate pageRequests{60, 120};
    // One line to the server log (stdout). Never given a secret.
    std::function<void(const std::string&)> log;

    [[nodiscard]] std::int64_t now() const { return clock->now(); }
};

} // namespace veldorn::server
