/*
 * Writes zip archives through libarchive one entry at a time, with names stored as UTF-8. open
 * must come first and finish last. Each add method checks m_open, validates the name with
 * splitEntryName, writes a header (files through beginFile) and then the data. m_archive holds the
 * writer from open until finish or destruction, while m_open says whether entries may still be
 * added. Every failure returns false with text in *error, set by fail or failFromArchive.
 */
#include "platform/archive/ZipWriter.h"

#include "platform/archive/ArchiveError.h"
#include "platform/archive/EntryName.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace platform::archive {

namespace {

constexpr qint64 kChunk = 256 * 1024;

struct EntryDeleter {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};
using Entry = std::unique_ptr<archive_entry, EntryDeleter>;

} // namespace

ZipWriter::ZipWriter() = default;

ZipWriter::~ZipWriter()
{
    if (m_archive)
        archive_write_free(m_archive); // closes an archive left open after a failure
}

bool ZipWriter::fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool ZipWriter::failFromArchive(QString* error)
{
    return fail(error, describeArchiveFailure(m_archive, ArchiveDirection::Writing));
}

bool ZipWriter::open(const QString& path, QString* error)
{
    // A failed open also leaves m_archive set, so later calls to open are refused as well; the
    // destructor frees the writer.
    if (m_archive)
        return fail(error, QStringLiteral("压缩包已打开"));
    m_archive = archive_write_new();
    if (!m_archive)
        return fail(error, QStringLiteral("内存不足"));
    if (archive_write_set_format_zip(m_archive) != ARCHIVE_OK
        || archive_write_set_format_option(m_archive, "zip", "hdrcharset", "UTF-8") != ARCHIVE_OK
        // Whole blocks of the default size only pad tape archives.
        || archive_write_set_bytes_in_last_block(m_archive, 1) != ARCHIVE_OK)
        return failFromArchive(error);
    if (archive_write_open_filename(m_archive, QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return failFromArchive(error);
    m_open = true;
    return true;
}

bool ZipWriter::addDirectory(const QString& name, QString* error)
{
    if (!m_open)
        return fail(error, QStringLiteral("压缩包未打开"));
    QString reason;
    if (!splitEntryName(name, nullptr, &reason))
        return fail(error, reason);
    Entry entry(archive_entry_new());
    // Example: "photos" is written as "photos/", while "photos/" stays as it is.
    const QByteArray utf8 = (name.endsWith(u'/') ? name : name + u'/').toUtf8();
    archive_entry_set_pathname_utf8(entry.get(), utf8.constData());
    archive_entry_set_filetype(entry.get(), AE_IFDIR);
    archive_entry_set_perm(entry.get(), 0755);
    archive_entry_set_size(entry.get(), 0);
    // The compression choice is writer state, not entry state, so folders set it to store here
    // rather than inherit the previous file's choice.
    archive_write_zip_set_compression_store(m_archive);
    if (archive_write_header(m_archive, entry.get()) != ARCHIVE_OK)
        return failFromArchive(error);
    return true;
}

bool ZipWriter::beginFile(const QString& name, qint64 size, const QDateTime& modified, Compression compression,
                          QString* error)
{
    // Callers have already checked m_open and the name; beginFile only writes the header of a
    // regular file.
    Entry entry(archive_entry_new());
    const QByteArray utf8 = name.toUtf8();
    archive_entry_set_pathname_utf8(entry.get(), utf8.constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), size);
    archive_entry_set_mtime(entry.get(), modified.toSecsSinceEpoch(), 0);
    // Set afresh before every header, because the setting stays on the writer from the previous
    // entry.
    if (compression == Compression::Store)
        archive_write_zip_set_compression_store(m_archive);
    else
        archive_write_zip_set_compression_deflate(m_archive);
    if (archive_write_header(m_archive, entry.get()) != ARCHIVE_OK)
        return failFromArchive(error);
    return true;
}

bool ZipWriter::addData(const QString& name, const QByteArray& bytes, const QDateTime& modified,
                        Compression compression, QString* error)
{
    if (!m_open)
        return fail(error, QStringLiteral("压缩包未打开"));
    QString reason;
    // A trailing "/" would make a file look like a folder. When splitEntryName accepts the name
    // but this check refuses it, reason is empty and the generic unsafe-name text is used.
    if (!splitEntryName(name, nullptr, &reason) || name.endsWith(u'/'))
        return fail(error, reason.isEmpty() ? QStringLiteral("不安全的文件名：%1").arg(name) : reason);
    if (!beginFile(name, bytes.size(), modified, compression, error))
        return false;
    if (!bytes.isEmpty()) {
        const la_ssize_t put = archive_write_data(m_archive, bytes.constData(), static_cast<size_t>(bytes.size()));
        if (put < 0 || put != bytes.size())
            return failFromArchive(error);
    }
    if (archive_write_finish_entry(m_archive) != ARCHIVE_OK)
        return failFromArchive(error);
    return true;
}

bool ZipWriter::addFile(const QString& name, const QString& source, Compression compression, QString* error)
{
    if (!m_open)
        return fail(error, QStringLiteral("压缩包未打开"));
    QString reason;
    if (!splitEntryName(name, nullptr, &reason) || name.endsWith(u'/'))
        return fail(error, reason.isEmpty() ? QStringLiteral("不安全的文件名：%1").arg(name) : reason);
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("%1：%2").arg(source, file.errorString()));
    // The size is taken once, at open, and the entry header promises exactly this many bytes.
    const qint64 size = file.size();
    if (!beginFile(name, size, QFileInfo(file).lastModified(), compression, error))
        return false;

    // At most one chunk, at least one byte. A 10-byte file gets a 10-byte buffer; a 1 MiB file
    // gets 256 KiB and four reads; an empty file gets 1 byte and no read.
    std::vector<char> buffer(static_cast<size_t>(std::min(kChunk, std::max<qint64>(size, 1))));
    qint64 written = 0;
    while (written < size) {
        const qint64 got = file.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (got < 0)
            return fail(error, QStringLiteral("%1：%2").arg(source, file.errorString()));
        // Reading stops after size bytes, so a file that grows meanwhile is cut at its size at
        // open, while one that shrinks reaches end of file here.
        if (got == 0)
            return fail(error, QStringLiteral("%1：文件在读取时变短").arg(source));
        const la_ssize_t put = archive_write_data(m_archive, buffer.data(), static_cast<size_t>(got));
        if (put < 0 || put != got)
            return failFromArchive(error);
        written += got;
    }
    if (archive_write_finish_entry(m_archive) != ARCHIVE_OK)
        return failFromArchive(error);
    return true;
}

bool ZipWriter::finish(QString* error)
{
    if (!m_open)
        return fail(error, QStringLiteral("压缩包未打开"));
    // Cleared before closing, so after finish, successful or not, every add method and a second
    // finish are refused.
    m_open = false;
    const int closed = archive_write_close(m_archive);
    if (closed != ARCHIVE_OK) {
        // failFromArchive describes the failure from m_archive, so it must run before the writer
        // is freed.
        failFromArchive(error);
        archive_write_free(m_archive);
        m_archive = nullptr;
        return false;
    }
    archive_write_free(m_archive);
    m_archive = nullptr;
    return true;
}

} // namespace platform::archive
