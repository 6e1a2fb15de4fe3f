#include "storage/sqlite_backup.h"

#include "storage/database_use_lock.h"
#include "storage/migrations.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace veldorn::server::db {
namespace {

namespace fs = std::filesystem;

// Closes the handle on every way out.
class Handle {
public:
    Handle(const std::string& path, int flags) {
        const int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
            sqlite3_close(m_db);
            m_db = nullptr;
            throw BackupError("cannot open " + path + ": " + message);
        }
        sqlite3_busy_timeout(m_db, 30000);
    }
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    [[nodiscard]] sqlite3* get() const { return m_db; }
    void close() {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    // The first column of the first row, or the error SQLite gives.
    [[nodiscard]] std::string single(const char* sql, bool* failed = nullptr) const {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(statement);
        std::string value;
        if (rc == SQLITE_ROW) {
            if (const auto* text = sqlite3_column_text(statement, 0))
                value = reinterpret_cast<const char*>(text);
        } else if (rc != SQLITE_DONE) {
            value = sqlite3_errmsg(m_db);
        }
        sqlite3_finalize(statement);
        if (failed)
            *failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
        return value;
    }
    void exec(const char* sql, const std::string& what) const {
        bool failed = false;
        const std::string answer = single(sql, &failed);
        if (failed)
            throw BackupError(what + ": " + answer);
    }

private:
    sqlite3* m_db = nullptr;
};

void syncPath(const std::string& path, bool directory) {
    const int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        throw BackupError("cannot open " + path + " to sync it: " + std::strerror(errno));
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (rc != 0)
        throw BackupError("cannot sync " + path + ": " + std::strerror(error));
}

std::string folderOf(const std::string& path) {
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? "." : parent.string();
}

// A name beside `path` that no other process writes at the same time.
std::string scratchBeside(const std::string& path, const char* what) {
    return path + "." + what + "-" + std::to_string(::getpid());
}

// Removes the scratch file unless the work got as far as renaming it into place.
struct Scratch {
    std::string path;
    ~Scratch() {
        std::error_code error;
        if (!path.empty()) {
            fs::remove(path, error);
            fs::remove(path + "-journal", error);
        }
    }
};

// Best effort: without the right to change it, the file stays the caller's.
void giveOwnerOf(const struct stat& old, const std::string& path, bool mode) {
    if (::chown(path.c_str(), old.st_uid, old.st_gid) != 0)
        return;
    if (mode && ::chmod(path.c_str(), old.st_mode & 07777) != 0)
        return;
}

// The schema version of a database of ours, or a refusal naming what is wrong with it.
int checkOurs(const Handle& db, const std::string& shownName) {
    bool failed = false;
    const std::string check = db.single("PRAGMA quick_check", &failed);
    if (failed)
        throw BackupError(shownName + " is not an SQLite database: " + check);
    if (check != "ok")
        throw BackupError(shownName + " is damaged: " + check);
    const std::string tables =
        db.single("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                  "('schema_migrations', 'organizations', 'users', 'workspaces', 'workspace_versions')");
    if (tables != "5")
        throw BackupError(shownName + " is not a veldorn-server database");
    const std::string version = db.single("SELECT MAX(version) FROM schema_migrations", &failed);
    const int schema = failed || version.empty() ? 0 : std::atoi(version.c_str());
    if (schema < 1)
        throw BackupError(shownName + " is not a veldorn-server database (no schema version)");
    if (schema > latestSchemaVersion())
        throw BackupError(shownName + " has schema version " + std::to_string(schema) +
                          ", newer than this veldorn-server knows (" + std::to_string(latestSchemaVersion()) +
                          "): restore it with the release that made it");
    return schema;
}

} // namespace

int backupSqlite(const std::string& databasePath, const std::string& targetPath) {
    if (!fs::exists(databasePath))
        throw BackupError("there is no database at " + databasePath);
    Handle source(databasePath, SQLITE_OPEN_READWRITE);
    Scratch scratch{scratchBeside(targetPath, "partial")};
    Handle copy(scratch.path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);

    sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
    if (!backup)
        throw BackupError(std::string("cannot start the backup: ") + sqlite3_errmsg(copy.get()));
    // All pages in one step: one read transaction, one moment of the database. Busy only while
    // another process recovers the WAL; that ends soon.
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < 600; ++attempt) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw BackupError(std::string("backup failed: ") + sqlite3_errstr(rc));

    // The copy keeps the source's WAL mode in its header; a backup is easier to move as one file.
    copy.exec("PRAGMA journal_mode=DELETE", "cannot finish the copy");
    const int schema = checkOurs(copy, databasePath);
    copy.close();
    syncPath(scratch.path, false);
    fs::rename(scratch.path, targetPath);
    scratch.path.clear();
    syncPath(folderOf(targetPath), true);
    return schema;
}

Restored restoreSqlite(const std::string& backupPath, const std::string& databasePath) {
    if (!fs::is_regular_file(backupPath))
        throw BackupError(backupPath + " is not a file");
    // Judged on a copy beside the database: the backup file itself is never written, and the copy is
    // the file that is renamed into place once it has passed.
    Scratch scratch{scratchBeside(databasePath, "restoring")};
    std::error_code error;
    fs::copy_file(backupPath, scratch.path, fs::copy_options::overwrite_existing, error);
    if (error)
        throw BackupError("cannot copy " + backupPath + " beside " + databasePath + ": " + error.message());
    Restored restored;
    {
        Handle copy(scratch.path, SQLITE_OPEN_READWRITE);
        restored.schemaVersion = checkOurs(copy, backupPath);
        // A copy of a WAL-mode file comes without its WAL; in rollback mode it opens on its own.
        copy.exec("PRAGMA journal_mode=DELETE", "cannot prepare the copy");
    }
    syncPath(scratch.path, false);

    const auto exclusive = DatabaseUseLock::tryExclusive(databasePath);
    if (!exclusive)
        throw BackupError("the database " + databasePath +
                          " is in use: stop veldorn-server (and any command using it) first");
    if (struct stat old{}; ::stat(databasePath.c_str(), &old) == 0) {
        // Run as root, the restore must not leave files the service's own user cannot write.
        giveOwnerOf(old, scratch.path, true);
        giveOwnerOf(old, databasePath + ".lock", false);
        // Fold the old WAL into the old file first: a WAL left beside the new file would be replayed
        // onto it.
        {
            Handle old(databasePath, SQLITE_OPEN_READWRITE);
            bool failed = false;
            (void)old.single("PRAGMA journal_mode=DELETE", &failed);
        }
        restored.previousPath = databasePath + ".before-restore";
        for (const char* suffix : {"", "-wal", "-shm"})
            fs::remove(restored.previousPath + suffix, error);
        fs::create_hard_link(databasePath, restored.previousPath, error);
        if (error)
            throw BackupError("cannot keep the old database as " + restored.previousPath + ": " +
                              error.message());
        // Whatever WAL could not be folded in belongs with the old file.
        for (const char* suffix : {"-wal", "-shm"}) {
            if (fs::exists(databasePath + suffix))
                fs::rename(databasePath + suffix, restored.previousPath + suffix);
        }
    }
    fs::rename(scratch.path, databasePath);
    scratch.path.clear();
    syncPath(folderOf(databasePath), true);
    return restored;
}

} // namespace veldorn::server::db
