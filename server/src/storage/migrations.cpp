#include "storage/migrations.h"

#include <array>
#include <ctime>

namespace veldorn::server::db {
namespace {

struct Migration {
    int version;
    const char* sql;
};

// Written in the subset both engines accept: TEXT, BIGINT, INTEGER flags (0/1), partial indexes.
// A step is never edited once released; changes come as new steps.
constexpr std::array kMigrations{
    Migration{1, R"sql(
CREATE TABLE organizations (
  id TEXT PRIMARY KEY,
  slug TEXT NOT NULL UNIQUE,
  suspended INTEGER NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(id),
  email TEXT NOT NULL,
  email_key TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  phone TEXT NOT NULL DEFAULT '',
  role TEXT NOT NULL,
  active INTEGER NOT NULL DEFAULT 1,
  password_hash TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX users_org ON users(org_id, created_at);
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  created_at BIGINT NOT NULL,
  last_seen_at BIGINT NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE workspaces (
  org_id TEXT PRIMARY KEY REFERENCES organizations(id),
  version BIGINT NOT NULL
);
CREATE TABLE workspace_versions (
  org_id TEXT NOT NULL REFERENCES organizations(id),
  version BIGINT NOT NULL,
  snapshot TEXT NOT NULL,
  saved_at BIGINT NOT NULL,
  saved_by TEXT NOT NULL,
  PRIMARY KEY (org_id, version)
);
CREATE TABLE branches (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(id),
  name TEXT NOT NULL,
  address TEXT NOT NULL,
  phone TEXT NOT NULL,
  work_hours TEXT NOT NULL,
  active INTEGER NOT NULL DEFAULT 1,
  created_at BIGINT NOT NULL
);
CREATE INDEX branches_org ON branches(org_id, created_at);
CREATE TABLE invitations (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(id),
  email TEXT NOT NULL,
  email_key TEXT NOT NULL,
  role TEXT NOT NULL,
  token_hash TEXT NOT NULL UNIQUE,
  invited_by TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  state TEXT NOT NULL DEFAULT 'open'
);
CREATE INDEX invitations_org ON invitations(org_id, state, created_at);
CREATE TABLE password_resets (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX password_resets_user ON password_resets(user_id);
CREATE TABLE appointments (
  id TEXT PRIMARY KEY,
  org_id TEXT NOT NULL REFERENCES organizations(id),
  status TEXT NOT NULL,
  is_read INTEGER NOT NULL DEFAULT 0,
  date TEXT NOT NULL,
  time TEXT NOT NULL,
  service_id TEXT NOT NULL,
  service_name TEXT NOT NULL,
  client_name TEXT NOT NULL,
  client_phone TEXT NOT NULL,
  comment TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE INDEX appointments_org ON appointments(org_id, created_at);
CREATE UNIQUE INDEX appointments_slot ON appointments(org_id, date, time) WHERE status <> 'cancelled';
CREATE TABLE rate_events (
  bucket TEXT NOT NULL,
  at BIGINT NOT NULL
);
CREATE INDEX rate_events_bucket ON rate_events(bucket, at);
)sql"},
    // The public booking page's part of the current document, written with every version (NULL for
    // versions stored before: the page derives it once); keys for what the server signs; the
    // addresses each account has signed in from.
    Migration{2, R"sql(
ALTER TABLE workspaces ADD COLUMN public_offer TEXT;
CREATE TABLE server_secrets (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE sign_in_sources (
  email_key TEXT NOT NULL,
  source TEXT NOT NULL,
  last_at BIGINT NOT NULL,
  PRIMARY KEY (email_key, source)
);
)sql"},
    // An e-mail change waits for a link sent to the new address; `keep_session` is the session that
    // asked for its own address to change, the one that stays signed in.
    Migration{3, R"sql(
CREATE TABLE email_changes (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  old_email_key TEXT NOT NULL,
  new_email TEXT NOT NULL,
  new_email_key TEXT NOT NULL,
  keep_session TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX email_changes_user ON email_changes(user_id, used);
CREATE INDEX invitations_inviter ON invitations(invited_by, state);
)sql"},
};

} // namespace

int latestSchemaVersion() {
    return kMigrations.back().version;
}

int migrate(Connection& connection) {
    return inTransaction(connection, true, [&] {
        if (connection.dialect() == Dialect::Postgres)
            connection.query("SELECT pg_advisory_xact_lock(87870001)");
        connection.execScript("CREATE TABLE IF NOT EXISTS schema_migrations (version BIGINT PRIMARY KEY, "
                              "applied_at BIGINT NOT NULL)");
        const auto applied = connection.query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        const std::int64_t current = applied.rows.at(0).integer(0);
        if (current > latestSchemaVersion())
            throw DatabaseError("the database schema (version " + std::to_string(current) +
                                ") is newer than this server (version " +
                                std::to_string(latestSchemaVersion()) + ")");
        int ran = 0;
        for (const Migration& migration : kMigrations) {
            if (migration.version <= current)
                continue;
            connection.execScript(migration.sql);
            connection.query(
                "INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)",
                {std::int64_t{migration.version}, static_cast<std::int64_t>(std::time(nullptr))});
            ++ran;
        }
        return ran;
    });
}

} // namespace veldorn::server::db
