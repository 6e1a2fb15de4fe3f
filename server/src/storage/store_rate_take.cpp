#include "storage/store.h"

namespace veldorn::server {

bool Store::takeEvent(const std::string& bucket, std::int64_t since, std::int64_t allowed, std::int64_t at) {
    auto c = connection();
    return db::inTransaction(*c, true, [&] {
        // SQLite's write transaction holds the database's write lock from its start; PostgreSQL's
        // needs a lock of its own, one per bucket, released at commit.
        if (c->dialect() == db::Dialect::Postgres)
            c->query("SELECT pg_advisory_xact_lock(87870002, hashtext(?))", {bucket});
        const std::int64_t taken =
            c->query("SELECT COUNT(*) FROM rate_events WHERE bucket = ? AND at > ?", {bucket, since})
                .rows.at(0)
                .integer(0);
        if (taken >= allowed)
            return false;
        c->query("INSERT INTO rate_events (bucket, at) VALUES (?, ?)", {bucket, at});
        return true;
    });
}

} // namespace veldorn::server
