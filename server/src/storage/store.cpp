/*
 * Opens the store on the database a URL names and carries out its rate-limit, secret and
 * organisation operations. open chooses the backend and builds a pool around a connection factory;
 * the constructor adds batched session lookups for PostgreSQL only. Each operation then leases a
 * connection for its own duration, and the writes here run inside db::inTransaction. SQL is
 * written once for both databases, with values passed as parameters.
 */
#include "storage/store.h"

#include "core/secrets.h"
#include "storage/database_use_lock.h"
#include "storage/migrations.h"
#include "storage/postgres_connection.h"
#include "storage/sqlite_connection.h"

namespace veldorn::server {

std::optional<std::string> sqliteFileOf(const std::string& url) {
    const std::string_view text = url;
    if (text.starts_with("postgresql://") || text.starts_with("postgres://"))
        return std::nullopt;
    if (text.starts_with("sqlite://"))
        return url.substr(9);
    if (text.starts_with("sqlite:"))
        return url.substr(7);
    return url;
}

std::unique_ptr<Store> Store::open(const std::string& url, std::size_t maxConnections) {
    const auto sqliteFile = sqliteFileOf(url);
    if (!sqliteFile) {
        auto factory = [url] { return std::make_unique<db::PostgresConnection>(url); };
        return std::make_unique<Store>(
            std::make_unique<db::ConnectionPool>(factory, maxConnections, db::Dialect::Postgres));
    }
    const std::string path = *sqliteFile;
    // One mutex for all connections this factory makes. A second Store opened on the same file has
    // its own, and the two then wait for each other through SQLite's busy timeout.
    auto writeLock = std::make_shared<std::mutex>();
    // Held while the pool (and so the factory) lives: a restore will not replace the file meanwhile.
    std::shared_ptr<db::DatabaseUseLock> inUse = db::DatabaseUseLock::shared(path);
    auto factory = [path, writeLock, inUse] {
        return std::make_unique<db::SqliteConnection>(path, writeLock);
    };
    return std::make_unique<Store>(
        std::make_unique<db::ConnectionPool>(factory, maxConnections, db::Dialect::Sqlite));
}

namespace {
// One session query at a time per server: measured with 16 clients, letting two or four run at once
// lowered the load rate (smaller batches, more database work). Requests beyond one batch wait for
// the next.
constexpr std::size_t kSessionQueriesAtOnce = 1;
constexpr std::size_t kSessionsPerQuery = 64;
} // namespace

Store::Store(std::unique_ptr<db::ConnectionPool> pool) : m_pool(std::move(pool)) {
    if (m_pool->dialect() == db::Dialect::Postgres) {
        // The lookup function keeps `this`, so the Store must stay at its address.
        // m_sessionLookups is declared after m_pool and is therefore destroyed before the pool it
        // leases from.
        m_sessionLookups = std::make_unique<db::LookupBatcher<SessionRecord>>(
            [this](const std::vector<std::string>& hashes) { return findSessions(hashes); },
            kSessionQueriesAtOnce, kSessionsPerQuery);
    }
}

int Store::migrate() {
    auto c = connection();
    return db::migrate(*c);
}

bool Store::ping() {
    try {
        auto c = connection();
        // An empty table still counts as up. What makes the answer false is a DatabaseError, as
        // SQLite gives when the table does not exist; other exceptions pass through.
        return c->query("SELECT version FROM schema_migrations LIMIT 1").rows.size() <= 1;
    } catch (const db::DatabaseError&) {
        return false;
    }
}

// Rate-limit counters

std::int64_t Store::countEvents(const std::string& bucket, std::int64_t since) {
    auto c = connection();
    // The bound is exclusive: with `since` 940, an event at 940 is out and one at 941 counts.
    // COUNT gives one row even for an unknown bucket, so at(0) holds.
    return c->query("SELECT COUNT(*) FROM rate_events WHERE bucket = ? AND at > ?", {bucket, since})
        .rows.at(0)
        .integer(0);
}

// Pruning rides along when the time in seconds divides by 97, and covers every bucket, not just
// this one. At 970000 (97 * 10000) it deletes events before 883600; at 970001 it does nothing.
void Store::addEvent(const std::string& bucket, std::int64_t at) {
    auto c = connection();
    db::inTransaction(*c, true, [&] {
        c->query("INSERT INTO rate_events (bucket, at) VALUES (?, ?)", {bucket, at});
        // Windows are at most a day long; older events only take room.
        if (at % 97 == 0)
            c->query("DELETE FROM rate_events WHERE at < ?", {at - 86400});
    });
}

void Store::clearEvents(const std::string& bucketPrefix) {
    std::string pattern;
    // Escapes LIKE's wildcards and the escape character itself, so the prefix matches literally:
    // "a_b" becomes "a!_b%", which finds "a_b:1" but not "axb:1". An empty prefix becomes "%" and
    // clears every bucket.
    for (const char ch : bucketPrefix) {
        if (ch == '%' || ch == '_' || ch == '!')
            pattern += '!';
        pattern += ch;
    }
    pattern += '%';
    auto c = connection();
    db::inTransaction(*c, true,
                      [&] { c->query("DELETE FROM rate_events WHERE bucket LIKE ? ESCAPE '!'", {pattern}); });
}

std::string Store::serverSecret(const std::string& name) {
    const std::string fresh = secrets::randomHex(32);
    auto c = connection();
    return db::inTransaction(*c, true, [&] {
        // When the name exists the insert does nothing and `fresh` is dropped. Reading the row
        // back, instead of returning `fresh`, gives instances that race on first use the same
        // value.
        c->query("INSERT INTO server_secrets (name, value) VALUES (?, ?) ON CONFLICT (name) DO NOTHING",
                 {name, fresh});
        return c->query("SELECT value FROM server_secrets WHERE name = ?", {name}).rows.at(0).text(0);
    });
}

// Organisations

namespace {

// Ends after FROM so that callers append their own WHERE or ORDER BY. The column order must match
// the indexes in organizationFrom. LIMIT 1 keeps the subquery to a single value, and an
// organisation without an owner gets an empty e-mail.
constexpr const char* kOrganizationColumns =
    "SELECT o.id, o.slug, o.suspended, o.created_at, "
    "COALESCE((SELECT u.email FROM users u WHERE u.org_id = o.id AND u.role = 'owner' LIMIT 1), '') "
    "FROM organizations o ";

OrganizationRecord organizationFrom(const db::Row& row) {
    return {row.text(0), row.text(1), row.boolean(2), row.integer(3), row.text(4)};
}

} // namespace

std::optional<OrganizationRecord> Store::findOrganization(const std::string& key) {
    auto c = connection();
    const std::string sql =
        std::string(kOrganizationColumns) +
        "WHERE o.id = ? OR o.slug = ? OR o.id IN (SELECT org_id FROM users WHERE email_key = ?)";
    const auto result = c->query(sql, {key, key, key});
    // One key is tried as id, slug and e-mail key, so it could match two organisations, say the id
    // of one and the slug of another. That gives none rather than an arbitrary pick.
    if (result.rows.size() != 1)
        return std::nullopt;
    return organizationFrom(result.rows[0]);
}

std::optional<OrganizationRecord> Store::findOrganizationBySlug(const std::string& slug) {
    auto c = connection();
    const auto result = c->query(std::string(kOrganizationColumns) + "WHERE o.slug = ?", {slug});
    if (result.rows.empty())
        return std::nullopt;
    return organizationFrom(result.rows[0]);
}

std::vector<OrganizationRecord> Store::listOrganizations() {
    auto c = connection();
    std::vector<OrganizationRecord> out;
    for (const auto& row : c->query(std::string(kOrganizationColumns) + "ORDER BY o.created_at, o.id").rows)
        out.push_back(organizationFrom(row));
    return out;
}

bool Store::setSuspended(const std::string& orgId, bool suspended) {
    auto c = connection();
    return db::inTransaction(*c, true, [&] {
        // False means no organisation has this id. Setting the value it already has still counts
        // as one row.
        return c->query("UPDATE organizations SET suspended = ? WHERE id = ?",
                        {std::int64_t{suspended ? 1 : 0}, orgId})
                   .affected == 1;
    });
}

} // namespace veldorn::server
