/*
 * Advisory flock locks on database files, each held through a read-only descriptor that the
 * FileLock owns and closes when it is destroyed. shared() retries non-blocking attempts until a
 * deadline, while exclusive() tries only once. makeExclusive() and makeShared() convert a held
 * lock in place on the same descriptor. A shared lock is checked against the path after it is
 * granted, because the file behind the path can be swapped while a caller waits; locks() repeats
 * that check later for a caller that keeps a lock across a close.
 */
#include "core/db/FileLock.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace core::db {

namespace {

// Pause between non-blocking attempts in shared(); with waitMs 100 this allows about six attempts
// before the maintenance text is returned.
constexpr auto kRetryPause = std::chrono::milliseconds(20);

// flock without letting a signal end the wait.
int lockDescriptor(int fd, int operation)
{
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

// Compares the device and inode of the held descriptor with whatever the path resolves to now; a
// missing path or a failed stat counts as a different file.
bool sameFile(int fd, const QString& path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

QString systemError(const QString& path)
{
    // Reads errno, so it must be called right after the failing system call, before anything else
    // can overwrite it.
    return QStringLiteral("无法打开数据库文件 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

FileLock::FileLock(int fd, Mode mode)
    : m_fd(fd)
    , m_mode(mode)
{
}

FileLock::~FileLock()
{
    ::close(m_fd);
}

QString FileLock::inUseText()
{
    return QStringLiteral("数据库文件正被其他连接使用。");
}

QString FileLock::maintenanceText()
{
    return QStringLiteral("数据库正在维护，请稍后再试。");
}

int FileLock::openDescriptor(const QString& path, QString* error)
{
    // Read-only is enough because flock needs only an open descriptor; O_CLOEXEC keeps a child
    // that calls exec from inheriting the descriptor and, with it, the lock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && error)
        *error = systemError(path);
    return fd;
}

std::unique_ptr<FileLock> FileLock::shared(const QString& path, int waitMs, QString* error)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const int fd = openDescriptor(path, error);
        if (fd < 0)
            return nullptr;
        if (lockDescriptor(fd, LOCK_SH | LOCK_NB) == 0) {
            // A compaction may have renamed a new file over the path while
            // this one waited: the lock must be on the file the path names.
            if (sameFile(fd, path))
                return std::unique_ptr<FileLock>(new FileLock(fd, Mode::Shared));
            ::close(fd);
            // The next round opens the path again, so it reaches the file that the path names now.
            continue;
        }
        // errno is captured before close() can change it; only contention is retried, and any
        // other flock failure ends the loop at once with the system text.
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        if (!busy || std::chrono::steady_clock::now() >= deadline) {
            if (error)
                *error = busy ? maintenanceText() : systemError(path);
            return nullptr;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

std::unique_ptr<FileLock> FileLock::exclusive(const QString& path, QString* error)
{
    const int fd = openDescriptor(path, error);
    if (fd < 0)
        return nullptr;
    if (lockDescriptor(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        if (error)
            *error = inUseText();
        return nullptr;
    }
    return std::unique_ptr<FileLock>(new FileLock(fd, Mode::Exclusive));
}

bool FileLock::makeExclusive(QString* error)
{
    if (m_mode == Mode::Exclusive)
        return true;
    if (lockDescriptor(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_mode = Mode::Exclusive;
        return true;
    }
    // A refused conversion drops the shared lock on Linux: take it again.
    lockDescriptor(m_fd, LOCK_SH | LOCK_NB);
    if (error)
        *error = inUseText();
    return false;
}

bool FileLock::makeShared(QString* error)
{
    if (m_mode == Mode::Shared)
        return true;
    // This is a blocking request, so no deadline applies to it.
    if (lockDescriptor(m_fd, LOCK_SH) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_mode = Mode::Shared;
    return true;
}

bool FileLock::locks(const QString& path) const
{
    return sameFile(m_fd, path);
}

} // namespace core::db
