#pragma once

#include <stdexcept>
#include <string>

// Copies of an SQLite database for the operator: taken while the server runs, put back while it is
// stopped. PostgreSQL deployments use pg_dump and pg_restore instead.
namespace veldorn::server::db {

// Refused: the message says why, and nothing was changed.
class BackupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Copies the database at `databasePath` into `targetPath` with SQLite's online backup, in one read
// transaction: the copy is the database as of one moment, and saves go on meanwhile (in WAL mode a
// reader holds no writer back). The copy is one self-contained file (no WAL beside it), written next
// to the target and renamed over it once complete and synced. Gives the copy's schema version.
int backupSqlite(const std::string& databasePath, const std::string& targetPath);

struct Restored {
    int schemaVersion = 0;
    std::string previousPath; // where the replaced database was kept; empty when there was none
};

// Puts the copy at `backupPath` in place of the database at `databasePath`. The copy must be a
// sound database of this server with a schema this build knows; the database must not be open
// anywhere (see DatabaseUseLock). The file is swapped by one rename, so a crash leaves either the
// old database or the new one; the old one stays beside it as "PATH.before-restore".
Restored restoreSqlite(const std::string& backupPath, const std::string& databasePath);

} // namespace veldorn::server::db
