#pragma once

#include "storage/database.h"

namespace veldorn::server::db {

// Brings the schema to the newest version. Safe to run from several processes at once: SQLite
// serialises it with its write lock, PostgreSQL with an advisory lock. Returns how many steps ran.
// `upTo`: stop after that version (a test builds a database as an older release left it).
int migrate(Connection& connection, int upTo = 0);

// The newest schema version this build knows.
[[nodiscard]] int latestSchemaVersion();

} // namespace veldorn::server::db
