#pragma once

#include <memory>
#include <string>

namespace veldorn::server::db {

// Who has an SQLite database open, told by an flock on "PATH.lock" beside it. Every store on the file
// holds it shared while it lives; a restore takes it exclusively, so it never swaps the file under a
// running server, and a server starting meanwhile waits until the restore is done.
class DatabaseUseLock {
public:
    // Waits while a restore holds the file. None when the lock file cannot be made (a missing folder:
    // opening the database then fails with its own message).
    [[nodiscard]] static std::unique_ptr<DatabaseUseLock> shared(const std::string& databasePath);
    // None when anyone has the database open. Throws std::runtime_error when the lock file cannot be
    // made.
    [[nodiscard]] static std::unique_ptr<DatabaseUseLock> tryExclusive(const std::string& databasePath);

    ~DatabaseUseLock();
    DatabaseUseLock(const DatabaseUseLock&) = delete;
    DatabaseUseLock& operator=(const DatabaseUseLock&) = delete;

private:
    explicit DatabaseUseLock(int fd) : m_fd(fd) {}
    int m_fd;
};

} // namespace veldorn::server::db
