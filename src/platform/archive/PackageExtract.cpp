/*
 * Unpacks the chosen top-level entries of an archive with POSIX calls. readEntries hands each
 * header to one Unpacking, which vets the name and type, checks the declared size against the
 * limits and free space, creates folders and files without going through links, and copies the
 * data blocks while counting the bytes they really give. The entry count and the bytes written
 * carry over from entry to entry, and m_declared carries each member's declared size from entry
 * into copyData. The first refusal stops the read, and extractArchive then removes every top under
 * target.
 */
#include "platform/archive/PackageExtract.h"

#include "platform/archive/ArchiveError.h"
#include "platform/archive/EntryName.h"
#include "platform/archive/ReadArchive.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <limits>
#include <optional>

#include <archive_entry.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::archive {

namespace {

QString systemError()
{
    return describeSystemError(errno);
}

// What the disk of folder has free for an unprivileged writer; the largest
// number when it cannot be told (the writes then tell).
qint64 freeBytes(const QString& folder)
{
    struct statvfs info {};
    // A failing statvfs gives the maximum, which leaves maxBytes and the writes themselves to
    // bound the unpacking.
    if (::statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return std::numeric_limits<qint64>::max();
    // f_bavail counts the blocks free to unprivileged users in units of f_frsize: 1,000,000 blocks
    // of 4096 bytes are 4,096,000,000 bytes. The unsigned product is clamped to qint64's maximum.
    const auto bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
    return bytes > static_cast<unsigned long long>(std::numeric_limits<qint64>::max())
        ? std::numeric_limits<qint64>::max()
        : qint64(bytes);
}

QString megabytes(qint64 bytes)
{
    // Rounds up to whole MiB: 1 byte gives 1, 1,048,577 bytes give 2, and 0 gives 0.
    return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024));
}

// Creates the folders of parts below target one by one, never through a
// link. False with *error.
bool makeFolders(const QString& target, const QStringList& parts, QString* error)
{
    QString path = target;
    for (const QString& part : parts) {
        // The path is built one part at a time, so each level is checked before the next is made
        // below it.
        path += u'/' + part;
        const QByteArray encoded = QFile::encodeName(path);
        if (::mkdir(encoded.constData(), 0777) == 0)
            continue;
        struct stat info {};
        // An existing path passes only when lstat shows a real folder. lstat does not follow
        // links, so a link standing where a folder is expected is refused rather than written
        // through.
        if (errno != EEXIST || ::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            *error = QStringLiteral("无法创建文件夹 %1：%2").arg(path, systemError());
            return false;
        }
    }
    return true;
}

class Unpacking {
public:
    // Free space is measured once, at the start, and every later check is made against that
    // figure.
    Unpacking(QString target, const QStringList& tops, const ExtractLimits& limits)
        : m_target(std::move(target))
        , m_tops(tops)
        , m_limits(limits)
        , m_free(freeBytes(m_target))
    {
    }

    bool entry(::archive* reader, archive_entry* entry, QString* error)
    {
        // Every header is counted, also the ones passed over. With the default of 200000, the
        // 200,001st entry refuses the archive even if few entries were unpacked.
        if (++m_entries > m_limits.maxEntries) {
            *error = QStringLiteral("压缩包的文件数超过%1个").arg(m_limits.maxEntries);
            return false;
        }
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const QString name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(entry));
        QStringList parts;
        // The name, encryption and type checks run for every entry before the tops filter, so one
        // bad entry anywhere refuses the package.
        if (!splitEntryName(name, &parts, error))
            return false;
        if (archive_entry_is_encrypted(entry)) {
            *error = QStringLiteral("压缩包中有加密的文件：%1").arg(name);
            return false;
        }
        const auto type = archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR) {
            *error = QStringLiteral("压缩包中有链接或特殊文件：%1").arg(name);
            return false;
        }
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry)) {
            *error = QStringLiteral("压缩包中有链接或特殊文件：%1").arg(name);
            return false;
        }
        // Entries outside tops are skipped once they pass the checks, and their sizes are not
        // counted.
        if (!m_tops.contains(parts.first()))
            return true;
        // A folder that an earlier entry already made passes, because makeFolders accepts an
        // existing real folder.
        if (type == AE_IFDIR)
            return makeFolders(m_target, parts, error);
        // What the member declares is refused before a byte is inflated.
        m_declared = archive_entry_size_is_set(entry) ? std::optional<qint64>(archive_entry_size(entry)) : std::nullopt;
        // With 100 MB already written, a member declaring 300 MB fails the 256 MB member limit
        // before any folder or file is made for it. m_declared is nullopt when the header gives no
        // size, which leaves only copyData's running checks.
        if (m_declared && !withinLimits(name, *m_declared, m_bytes + *m_declared, error))
            return false;
        if (!makeFolders(m_target, parts.mid(0, parts.size() - 1), error))
            return false;
        const QString path = m_target + u'/' + parts.join(u'/');
        // O_CREAT with O_EXCL fails with EEXIST when anything already has this path, and that case
        // is reported as a repeated name.
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            *error = errno == EEXIST ? QStringLiteral("压缩包中的文件名重复：%1").arg(name)
                                     : QStringLiteral("无法写入文件 %1：%2").arg(path, systemError());
            return false;
        }
        const bool written = copyData(reader, fd, name, error);
        // The file is always closed. A close failure is reported only when the copy itself
        // succeeded; otherwise the copy's error is kept.
        if (::close(fd) != 0 && written) {
            *error = QStringLiteral("无法写入文件 %1：%2").arg(path, systemError());
            return false;
        }
        return written;
    }

private:
    // A member of memberBytes, the archive at totalBytes so far.
    bool withinLimits(const QString& name, qint64 memberBytes, qint64 totalBytes, QString* error) const
    {
        // A negative declared size fails here too.
        if (memberBytes < 0 || memberBytes > m_limits.maxMemberBytes) {
            *error = QStringLiteral("压缩包中的文件%1超过%2字节").arg(name).arg(m_limits.maxMemberBytes);
            return false;
        }
        if (totalBytes > m_limits.maxBytes) {
            *error = QStringLiteral("压缩包解压后超过%1字节").arg(m_limits.maxBytes);
            return false;
        }
        // The room is the free space minus keepFreeBytes: 2 GB free with 512 MB kept leaves 1.5 GB
        // for the whole unpacking.
        if (totalBytes > m_free - m_limits.keepFreeBytes) {
            *error = QStringLiteral("磁盘空间不足：解压需要至少%1 MB，而磁盘只剩%2 MB可用（须保留%3 MB）")
                         .arg(megabytes(totalBytes), megabytes(m_free), megabytes(m_limits.keepFreeBytes));
            return false;
        }
        return true;
    }

    bool copyData(::archive* reader, int fd, const QString& name, QString* error)
    {
        // The highest end offset seen, not a sum of block sizes, so every byte position is counted
        // once.
        qint64 member = 0; // the end of the member's data so far
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int status = archive_read_data_block(reader, &block, &size, &offset);
            if (status == ARCHIVE_EOF) {
                // m_bytes grows only at the member's end. While the copy runs, m_bytes + member
                // stands for the running total.
                m_bytes += member;
                return true;
            }
            // A warning here is damaged data (a bad CRC, a short member):
            // the package is refused rather than unpacked half right.
            if (status != ARCHIVE_OK) {
                *error = archiveError(reader);
                return false;
            }
            // Sparse blocks come with their offset; holes read back as zeros
            // and count as data.
            member = std::max(member, qint64(offset) + qint64(size));
            if (offset < 0 || (m_declared && member > *m_declared)) {
                *error = QStringLiteral("压缩包中的文件%1解压后超过其声明的大小").arg(name);
                return false;
            }
            if (!withinLimits(name, member, m_bytes + member, error))
                return false;
            // Seeking to each block's offset leaves holes unwritten, and POSIX reads them back as
            // zeros.
            if (::lseek(fd, offset, SEEK_SET) < 0) {
                *error = QStringLiteral("无法写入文件 %1：%2").arg(name, systemError());
                return false;
            }
            const char* data = static_cast<const char*>(block);
            while (size > 0) {
                const ssize_t n = ::write(fd, data, size);
                if (n < 0) {
                    // A write interrupted by a signal is retried. A short write advances data and
                    // size, so the rest is written next.
                    if (errno == EINTR)
                        continue;
                    *error = QStringLiteral("无法写入文件 %1：%2").arg(name, systemError());
                    return false;
                }
                data += n;
                size -= size_t(n);
            }
        }
    }

    QString m_target;
    // A reference to the caller's tops, which must outlive this object. In extractArchive it is
    // the function's own argument.
    const QStringList& m_tops;
    ExtractLimits m_limits;
    qint64 m_free; // on the target's disk when the unpacking began
    qint64 m_entries = 0;
    // The bytes of the members finished so far, counting only the entries that are unpacked.
    qint64 m_bytes = 0;
    std::optional<qint64> m_declared; // the size the member being unpacked declares
};

void removeTops(const QString& target, const QStringList& tops)
{
    for (const QString& top : tops) {
        const QString path = target + u'/' + top;
        struct stat info {};
        // A top that does not exist is skipped. lstat makes a top that is a link get removed as a
        // file rather than followed.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

} // namespace

ExtractResult extractArchive(const QString& archive, const QString& target, const QStringList& tops,
                             const ExtractLimits& limits, QString* error)
{
    QString failure;
    Unpacking unpacking(target, tops, limits);
    const ReadEnd end = readEntries(
        archive, [&](::archive* reader, archive_entry* entry) { return unpacking.entry(reader, entry, &failure); },
        &failure);
    // *error is written for every ending, including NotArchive.
    if (error)
        *error = failure;
    switch (end) {
    case ReadEnd::Done:
        return ExtractResult::Done;
    case ReadEnd::NotArchive:
        return ExtractResult::NotArchive;
    case ReadEnd::Damaged:
    case ReadEnd::Stopped:
        break;
    }
    // Damaged and Stopped both remove everything that tops names under target, whether or not this
    // run wrote it. NotArchive has already returned with nothing removed.
    removeTops(target, tops);
    return ExtractResult::Refused;
}

} // namespace platform::archive
