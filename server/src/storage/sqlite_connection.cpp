#include "storage/sqlite_connection.h"

#include <sqlite3.h>

namespace veldorn::server::db {

SqliteConnection::SqliteConnection(const std::string& path, std::shared_ptr<std::mutex> writeLock)
    : m_writeLock(std::move(writeLock)) {
    // NOMUTEX leaves out SQLite's own locking of the handle, so only one thread at a time may use
    // a connection.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still gives a handle, which holds the message and must be closed;
        // it is null when SQLite could not allocate one.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw Unavailable("cannot open SQLite database " + path + ": " + message);
    }
    // With extended codes a duplicate key arrives as 2067 (unique) or 1555 (primary key); without
    // them both would be plain 19 and the checks for UniqueViolation would not match.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 30000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
}

SqliteConnection::~SqliteConnection() {
    // sqlite3_close refuses to close a handle that still has unfinalized statements, so these go
    // first.
    for (auto& [sql, statement] : m_statements)
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

void SqliteConnection::fail(int code, std::string_view what) {
    std::string message(what);
    message += ": ";
    message += m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code);
    if ((code & 0xff) == SQLITE_CONSTRAINT &&
        (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY))
        throw UniqueViolation(message);
    throw DatabaseError(message);
}

void SqliteConnection::exec(const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
            throw UniqueViolation(message);
        throw DatabaseError(message);
    }
}

sqlite3_stmt* SqliteConnection::prepared(std::string_view sql) {
    const std::string key(sql);
    // The exact SQL text is the key and entries stay until the connection closes, so values belong
    // in parameters, not in the text.
    if (const auto it = m_statements.find(key); it != m_statements.end())
        return it->second;
    sqlite3_stmt* statement = nullptr;
    // The null tail pointer means only the first statement of the text is compiled; several at
    // once need execScript.
    const int rc = sqlite3_prepare_v3(m_db, key.c_str(), static_cast<int>(key.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK)
        fail(rc, "prepare");
    m_statements.emplace(key, statement);
    return statement;
}

// Binds the parameters and runs `row` per result row; the statement is reset afterwards.
template <class RowFn>
void SqliteConnection::run(std::string_view sql, std::span<const Param> params, RowFn&& row) {
    // The same text gives the same statement object, so `row` must not run this SQL again on this
    // connection.
    sqlite3_stmt* statement = prepared(sql);
    // A destructor does this so that it also happens when a bind, a step or `row` throws. An
    // unreset statement would refuse new bindings and could hold its read snapshot open. Text is
    // bound without a copy, so the bindings must not outlive the caller's params.
    struct Reset {
        sqlite3_stmt* s;
        ~Reset() {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{statement};

    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        int rc = SQLITE_OK;
        if (const auto* number = std::get_if<std::int64_t>(&params[i]))
            rc = sqlite3_bind_int64(statement, index, *number);
        else if (const auto* text = std::get_if<std::string_view>(&params[i]))
            rc =
                sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
        else
            rc = sqlite3_bind_null(statement, index);
        if (rc != SQLITE_OK)
            fail(rc, "bind");
    }

    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail(rc, "step");
        row(statement);
    }
}

Result SqliteConnection::query(std::string_view sql, std::span<const Param> params) {
    Result result;
    run(sql, params, [&](sqlite3_stmt* statement) {
        const int columns = sqlite3_column_count(statement);
        std::vector<std::optional<std::string>> values;
        values.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            // The type is asked for first, because reading a column as text may convert it and
            // leave the type undefined.
            if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                values.emplace_back(std::nullopt);
                continue;
            }
            const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
            const int size = sqlite3_column_bytes(statement, c);
            values.emplace_back(std::string(data ? data : "", static_cast<std::size_t>(size)));
        }
        result.rows.emplace_back(std::move(values));
    });
    // SQLite keeps this count from the last INSERT, UPDATE or DELETE, so after a SELECT it says
    // nothing about that query.
    result.affected = sqlite3_changes64(m_db);
    return result;
}

void SqliteConnection::forEachText(std::string_view sql, std::span<const Param> params,
                                   const std::function<void(std::string_view)>& each) {
    run(sql, params, [&](sqlite3_stmt* statement) {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        const int size = sqlite3_column_bytes(statement, 0);
        // The view points into SQLite's buffer and ends with the next step, so `each` must copy
        // what it keeps. NULL arrives as an empty view, just like empty text.
        each(data ? std::string_view(data, static_cast<std::size_t>(size)) : std::string_view());
    });
}

void SqliteConnection::execScript(std::string_view sql) {
    exec(std::string(sql).c_str());
}

void SqliteConnection::begin(bool write) {
    if (write) {
        // The mutex comes before the database lock, so waiting threads queue here. IMMEDIATE takes
        // the write lock at the start; a plain BEGIN that turns to writing later can fail as busy
        // without waiting.
        m_writeHeld = std::unique_lock<std::mutex>(*m_writeLock);
        try {
            exec("BEGIN IMMEDIATE");
        } catch (...) {
            m_writeHeld.unlock();
            throw;
        }
    } else {
        exec("BEGIN");
    }
}

void SqliteConnection::commit() {
    try {
        exec("COMMIT");
    } catch (...) {
        // A failed COMMIT can leave the transaction open; this ends it and frees the write mutex.
        rollback();
        throw;
    }
    if (m_writeHeld.owns_lock())
        m_writeHeld.unlock();
}

void SqliteConnection::rollback() noexcept {
    // Some errors make SQLite roll back by itself; autocommit is then on again and there is
    // nothing left to undo.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (m_writeHeld.owns_lock())
        m_writeHeld.unlock();
}

} // namespace veldorn::server::db
