#include "storage/migrations.h"

#include "storage/workspace_rows.h"

#include <array>
#include <ctime>

namespace veldorn::server::db {
namespace {

struct Migration {
    int version;
    const char* sql;
    // What SQL alone cannot do, run after `sql` in the same transaction.
    void (*after)(Connection&) = nullptr;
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
    // The current workspace as rows (one per record of each collection, one per top-level key) so that a
    // save writes what it changes; the applied operations and their changes, the catch-up source and
    // the records' history. `log_since`: the log holds every change after this version (a whole-document
    // save or restore moves it up, and so does pruning).
    Migration{4, R"sql(
ALTER TABLE workspaces ADD COLUMN log_since BIGINT NOT NULL DEFAULT 0;
CREATE TABLE workspace_keys (
  org_id TEXT NOT NULL REFERENCES organizations(id),
  name TEXT NOT NULL,
  pos BIGINT NOT NULL,
  is_collection INTEGER NOT NULL,
  value TEXT,
  PRIMARY KEY (org_id, name)
);
CREATE TABLE workspace_records (
  org_id TEXT NOT NULL REFERENCES organizations(id),
  collection TEXT NOT NULL,
  id TEXT NOT NULL,
  pos BIGINT NOT NULL,
  number BIGINT,
  digest BIGINT NOT NULL,
  body TEXT NOT NULL,
  PRIMARY KEY (org_id, collection, id)
);
CREATE INDEX workspace_records_pos ON workspace_records(org_id, collection, pos);
CREATE INDEX workspace_records_number ON workspace_records(org_id, number) WHERE number IS NOT NULL;
CREATE TABLE workspace_operations (
  org_id TEXT NOT NULL REFERENCES organizations(id),
  operation_id TEXT NOT NULL,
  version BIGINT NOT NULL,
  member_id TEXT NOT NULL,
  applied_at BIGINT NOT NULL,
  numbers TEXT NOT NULL,
  PRIMARY KEY (org_id, operation_id)
);
CREATE UNIQUE INDEX workspace_operations_version ON workspace_operations(org_id, version);
CREATE TABLE workspace_changes (
  org_id TEXT NOT NULL REFERENCES organizations(id),
  version BIGINT NOT NULL,
  seq BIGINT NOT NULL,
  is_key INTEGER NOT NULL,
  name TEXT NOT NULL,
  record_id TEXT NOT NULL,
  action TEXT NOT NULL,
  before_value TEXT,
  after_value TEXT,
  PRIMARY KEY (org_id, version, seq)
);
CREATE INDEX workspace_changes_record ON workspace_changes(org_id, name, record_id, version);
)sql",
              rows::fillFromCurrentVersions},
};

} // namespace

int latestSchemaVersion() {
    return kMigrations.back().version;
}

int migrate(Connection& connection, int upTo) {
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
            if (migration.version <= current || (upTo > 0 && migration.version > upTo))
                continue;
            connection.execScript(migration.sql);
            if (migration.after)
                migration.after(connection);
            connection.query(
                "INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)",
                {std::int64_t{migration.version}, static_cast<std::int64_t>(std::time(nullptr))});
            ++ran;
        }
        return ran;
    });
}

} // namespace veldorn::server::db
