#include "storage/database_use_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace veldorn::server::db {
namespace {

int openLockFile(const std::string& databasePath) {
    return ::open((databasePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

int lockRetryingSignals(int fd, int operation) {
    int rc = 0;
    do
        rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

std::unique_ptr<DatabaseUseLock> DatabaseUseLock::shared(const std::string& databasePath) {
    if (databasePath.empty() || databasePath == ":memory:")
        return nullptr;
    const int fd = openLockFile(databasePath);
    if (fd < 0)
        return nullptr;
    if (lockRetryingSignals(fd, LOCK_SH) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<DatabaseUseLock>(new DatabaseUseLock(fd));
}

std::unique_ptr<DatabaseUseLock> DatabaseUseLock::tryExclusive(const std::string& databasePath) {
    const int fd = openLockFile(databasePath);
    if (fd < 0)
        throw std::runtime_error("cannot create " + databasePath + ".lock: " + std::strerror(errno));
    if (lockRetryingSignals(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<DatabaseUseLock>(new DatabaseUseLock(fd));
}

DatabaseUseLock::~DatabaseUseLock() {
    ::close(m_fd);
}

} // namespace veldorn::server::db
