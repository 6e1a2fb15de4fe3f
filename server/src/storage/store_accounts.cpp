/*
 * Creates accounts and keeps their sign-in sources, sessions and password resets. A new account is
 * written with its organisation, owner and first workspace version in one transaction. Sessions
 * and resets are found by the token hash the caller passes in. findSession either hands the hash
 * to the batcher, which calls findSessions for many at once, or runs a query of its own; both
 * share one column list and one row reader. Session lookups do not filter by the user's active
 * flag, the organisation's suspension or the session's age: they return these for the caller to
 * judge.
 */
#include "booking/public_offer.h"
#include "storage/store.h"
#include "storage/workspace_rows.h"

namespace veldorn::server {

WriteOutcome Store::createAccount(const NewAccount& a) {
    // Worked out before a connection is leased, so neither the pool nor the write lock waits on
    // it, and an exception here leaves nothing written.
    const std::string offer = booking::publicOfferRecord(a.snapshot);
    auto c = connection();
    try {
        db::inTransaction(*c, true, [&] {
            c->query("INSERT INTO organizations (id, slug, suspended, created_at) VALUES (?, ?, 0, ?)",
                     {a.orgId, a.slug, a.now});
            c->query(
                "INSERT INTO users (id, org_id, email, email_key, name, phone, role, active, password_hash, "
                "created_at) VALUES (?, ?, ?, ?, ?, '', 'owner', 1, ?, ?)",
                {a.userId, a.orgId, a.email, a.emailKey, a.name, a.passwordHash, a.now});
            // The current version, the first history row and log_since all start at 1 and have to
            // agree, which is why they are written in the same transaction.
            c->query("INSERT INTO workspaces (org_id, version, public_offer) VALUES (?, 1, ?)",
                     {a.orgId, std::string_view(offer)});
            c->query("INSERT INTO workspace_versions (org_id, version, snapshot, saved_at, saved_by) "
                     "VALUES (?, 1, ?, ?, ?)",
                     {a.orgId, a.snapshot, a.now, a.userId});
            rows::replaceRows(*c, a.orgId, a.snapshot);
            c->query("UPDATE workspaces SET log_since = 1 WHERE org_id = ?", {a.orgId});
        });
    } catch (const db::UniqueViolation&) {
        // The database's unique constraint does the checking, with no lookup beforehand: of two
        // sign-ups racing for one address, the later insert ends here.
        return WriteOutcome::EmailTaken;
    }
    return WriteOutcome::Done;
}

void Store::rememberSignInSource(const std::string& emailKey, const std::string& source, std::int64_t now) {
    auto c = connection();
    db::inTransaction(*c, true, [&] {
        // Keeps one row per address and source. A repeat sign-in overwrites last_at with `now`,
        // without comparing the two.
        c->query("INSERT INTO sign_in_sources (email_key, source, last_at) VALUES (?, ?, ?) "
                 "ON CONFLICT (email_key, source) DO UPDATE SET last_at = excluded.last_at",
                 {emailKey, source, now});
    });
}

bool Store::knownSignInSource(const std::string& emailKey, const std::string& source, std::int64_t since) {
    auto c = connection();
    // Inclusive, unlike the window in countEvents: a source last seen exactly at `since` is still
    // known.
    return !c->query("SELECT 1 FROM sign_in_sources WHERE email_key = ? AND source = ? AND last_at >= ?",
                     {emailKey, source, since})
                .rows.empty();
}

std::optional<UserRecord> Store::findUserByEmail(const std::string& emailKey) {
    auto c = connection();
    const auto result =
        c->query("SELECT id, org_id, email, name, phone, role, active, password_hash FROM users "
                 "WHERE email_key = ?",
                 {emailKey});
    if (result.rows.empty())
        return std::nullopt;
    const auto& r = result.rows[0];
    // Filled by position, so the SELECT list, these indexes and the fields of UserRecord must
    // change together.
    return UserRecord{r.text(0), r.text(1), r.text(2),    r.text(3),
                      r.text(4), r.text(5), r.boolean(6), r.text(7)};
}

void Store::createSession(const std::string& tokenHash, const std::string& userId, std::int64_t now) {
    auto c = connection();
    db::inTransaction(*c, true, [&] {
        c->query("INSERT INTO sessions (token_hash, user_id, created_at, last_seen_at) VALUES (?, ?, ?, ?)",
                 {tokenHash, userId, now, now});
    });
}

namespace {

// Has no SELECT of its own so that findSessions can put the token hash in front. The LEFT JOIN
// keeps a session whose organisation has no workspace row, with a NULL version; the inner joins
// drop one without a user or organisation.
constexpr std::string_view kSessionColumns =
    "u.id, u.org_id, u.role, u.name, u.email, u.active, o.suspended, s.created_at, s.last_seen_at, w.version "
    "FROM sessions s JOIN users u ON u.id = s.user_id JOIN organizations o ON o.id = u.org_id "
    "LEFT JOIN workspaces w ON w.org_id = u.org_id ";

// `first` is the number of columns before the shared list: 0 for findSession, 1 for findSessions,
// where the version is then read from column 10 instead of 9.
SessionRecord sessionFromRow(const db::Row& r, std::size_t first) {
    const auto at = [first](std::size_t i) { return first + i; };
    return SessionRecord{
        r.text(at(0)),    r.text(at(1)),
        r.text(at(2)),    r.text(at(3)),
        r.text(at(4)),    r.boolean(at(5)),
        r.boolean(at(6)), r.integer(at(7)),
        r.integer(at(8)), r.isNull(at(9)) ? std::nullopt : std::optional<std::int64_t>(r.integer(at(9)))};
}

} // namespace

std::optional<SessionRecord> Store::findSession(const std::string& tokenHash) {
    // A hash containing a comma would be split into two in the batched list, so it takes the
    // single query below. This path returns before leasing a connection, since findSessions leases
    // its own.
    if (m_sessionLookups && tokenHash.find(',') == std::string::npos)
        return m_sessionLookups->find(tokenHash);
    auto c = connection();
    static const std::string sql = "SELECT " + std::string(kSessionColumns) + "WHERE s.token_hash = ?";
    const auto result = c->query(sql, {tokenHash});
    if (result.rows.empty())
        return std::nullopt;
    return sessionFromRow(result.rows[0], 0);
}

std::unordered_map<std::string, SessionRecord>
Store::findSessions(const std::vector<std::string>& tokenHashes) {
    // Token hashes are hex, so a comma-separated list splits back into exactly the hashes given.
    std::string list;
    // One text parameter carries the whole list ("ab" and "cd" become "ab,cd"), so the SQL text is
    // the same for any number of hashes.
    for (const auto& hash : tokenHashes) {
        if (!list.empty())
            list += ',';
        list += hash;
    }
    auto c = connection();
    // string_to_array is PostgreSQL's, which fits because only the batcher calls this, and it
    // exists only there.
    static const std::string sql = "SELECT s.token_hash, " + std::string(kSessionColumns) +
                                   "WHERE s.token_hash = ANY(string_to_array(?, ','))";
    const auto result = c->query(sql, {list});
    std::unordered_map<std::string, SessionRecord> found;
    // Rows come in no set order, so each is filed under its own hash. A hash with no session is
    // simply absent from the map.
    for (const auto& row : result.rows)
        found.emplace(row.text(0), sessionFromRow(row, 1));
    return found;
}

void Store::touchSession(const std::string& tokenHash, std::int64_t now) {
    auto c = connection();
    db::inTransaction(*c, true, [&] {
        // An unknown hash matches no row and passes silently, as it does in deleteSession.
        c->query("UPDATE sessions SET last_seen_at = ? WHERE token_hash = ?", {now, tokenHash});
    });
}

void Store::deleteSession(const std::string& tokenHash) {
    auto c = connection();
    db::inTransaction(*c, true, [&] { c->query("DELETE FROM sessions WHERE token_hash = ?", {tokenHash}); });
}

void Store::createPasswordReset(const std::string& userId, const std::string& tokenHash, std::int64_t now,
                                std::int64_t expiresAt) {
    auto c = connection();
    db::inTransaction(*c, true, [&] {
        // Must run before the insert, or it would mark the new token used as well. Sharing a
        // transaction means a failed insert does not cost the user the older link.
        c->query("UPDATE password_resets SET used = 1 WHERE user_id = ? AND used = 0", {userId});
        c->query("INSERT INTO password_resets (token_hash, user_id, created_at, expires_at, used) "
                 "VALUES (?, ?, ?, ?, 0)",
                 {tokenHash, userId, now, expiresAt});
    });
}

bool Store::passwordResetUsable(const std::string& tokenHash, std::int64_t now) {
    auto c = connection();
    // Only looks and claims nothing, so a true answer can be outdated by the time of the reset;
    // resetPassword tests the same conditions again. A token expiring at 1000 is usable at 999 but
    // not at 1000.
    return !c->query("SELECT 1 FROM password_resets WHERE token_hash = ? AND used = 0 AND expires_at > ?",
                     {tokenHash, now})
                .rows.empty();
}

std::optional<std::string> Store::resetPassword(const std::string& tokenHash, const std::string& passwordHash,
                                                std::int64_t now) {
    auto c = connection();
    return db::inTransaction(*c, true, [&]() -> std::optional<std::string> {
        // Claiming the token and using it are one step: of two concurrent uses only one matches.
        const auto claimed =
            c->query("UPDATE password_resets SET used = 1 "
                     "WHERE token_hash = ? AND used = 0 AND expires_at > ? RETURNING user_id",
                     {tokenHash, now});
        // Unknown, used and expired tokens all end here alike, before the password or any session
        // is touched.
        if (claimed.rows.empty())
            return std::nullopt;
        const std::string& userId = claimed.rows[0].text(0);
        const auto updated = c->query("UPDATE users SET password_hash = ? WHERE id = ? RETURNING email_key",
                                      {passwordHash, userId});
        // Ends every session of the user, including those opened with the old password.
        c->query("DELETE FROM sessions WHERE user_id = ?", {userId});
        // at(0) throws if the token's user has no row, so the lambda leaves by exception instead
        // of reporting success.
        return updated.rows.at(0).text(0);
    });
}

} // namespace veldorn::server
