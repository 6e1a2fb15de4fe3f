#pragma once

#include "storage/database.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace veldorn::server::db {

// One SQLite connection in WAL mode with synchronous=FULL, so an acknowledged commit survives a crash
// of the process or the machine. Connections of one file share `writeLock`: writers queue in process
// instead of spinning on SQLITE_BUSY; other processes (operator commands) wait through busy_timeout.
class SqliteConnection final : public Connection {
public:
    SqliteConnection(const std::string& path, std::shared_ptr<std::mutex> writeLock);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    [[nodiscard]] Dialect dialect() const override { return Dialect::Sqlite; }
    using Connection::query;
    Result query(std::string_view sql, std::span<const Param> params) override;
    void forEachText(std::string_view sql, std::span<const Param> params,
                     const std::function<void(std::string_view)>& each) override;
    void execScript(std::string_view sql) override;
    void begin(bool write) override;
    void commit() override;
    void rollback() noexcept override;
    [[nodiscard]] bool usable() const override { return m_db != nullptr; }

private:
    sqlite3_stmt* prepared(std::string_view sql);
    template <class RowFn> void run(std::string_view sql, std::span<const Param> params, RowFn&& row);
    void exec(const char* sql);
    [[noreturn]] void fail(int code, std::string_view what);

    sqlite3* m_db = nullptr;
    std::shared_ptr<std::mutex> m_writeLock;
    std::unique_lock<std::mutex> m_writeHeld;
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

} // namespace veldorn::server::db
