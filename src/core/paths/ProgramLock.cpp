/*
 * Keeps a second running copy of the program off one program folder by holding an exclusive flock
 * on a lock file in its root. take opens or creates the file and tries the lock without waiting.
 * On success the descriptor goes into a ProgramLock, whose destructor closes it and so releases
 * the lock.
 */
#include "core/paths/ProgramLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace core {

ProgramLock::ProgramLock(int fd)
    : m_fd(fd)
{
}

ProgramLock::~ProgramLock()
{
    ::close(m_fd);
}

QString ProgramLock::lockFile(const ProgramTree& tree)
{
    return QDir(tree.root()).filePath(QStringLiteral("Candicam.lock"));
}

std::unique_ptr<ProgramLock> ProgramLock::take(const ProgramTree& tree, QString* error)
{
    const QString path = lockFile(tree);
    // O_NOFOLLOW refuses a symbolic link at the lock path; O_CLOEXEC keeps started programs from
    // inheriting the descriptor, and so the lock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = QStringLiteral("无法创建锁文件 %1：%2")
                     .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    int result;
    // Retried only when a signal interrupts the call.
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // errno is saved because close may change it.
        const int cause = errno;
        ::close(fd);
        // EWOULDBLOCK means another process holds the lock.
        if (cause == EWOULDBLOCK)
            *error = QStringLiteral("考生身份验证工作站已在此程序文件夹中运行：\n%1\n\n请使用已打开的工作站窗口。")
                         .arg(QDir::toNativeSeparators(tree.root()));
        else
            *error = QStringLiteral("无法锁定锁文件 %1：%2")
                         .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(cause)));
        return nullptr;
    }
    return std::unique_ptr<ProgramLock>(new ProgramLock(fd));
}

} // namespace core
