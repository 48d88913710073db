#pragma once

#include <QString>
#include <memory>

namespace core::db {

// An advisory lock (flock) on a database file, held through a descriptor of
// its own for as long as the object lives.
//
// Every connection to the main database holds it shared; the compaction
// takes it exclusive, so that it never replaces the file under a connection
// of this or another process. The lock belongs to the file the path named
// when it was taken: once the file is renamed over, a new lock on the path
// locks the new file.
class FileLock {
public:
    enum class Mode { Shared, Exclusive };

    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes a shared lock on the file at path, waiting up to waitMs while an
    // exclusive holder works; the lock is checked to be on the file the path
    // names afterwards. nullptr and *error when it cannot.
    static std::unique_ptr<FileLock> shared(const QString& path, int waitMs, QString* error);
    // Takes an exclusive lock without waiting.
    static std::unique_ptr<FileLock> exclusive(const QString& path, QString* error);

    Mode mode() const { return m_mode; }
    // Turns this lock exclusive without waiting. On failure the lock is
    // taken shared again, as it was.
    bool makeExclusive(QString* error);
    // Turns an exclusive lock shared again.
    bool makeShared(QString* error);
    // True while path still names the locked file.
    bool locks(const QString& path) const;

    // The reasons given when a lock cannot be had.
    static QString inUseText();       // "数据库文件正被其他连接使用。"
    static QString maintenanceText(); // "数据库正在维护，请稍后再试。"

private:
    FileLock(int fd, Mode mode);
    static int openDescriptor(const QString& path, QString* error);

    int m_fd;
    Mode m_mode;
};

} // namespace core::db
