/*
 * Opens archive files for reading with zip, 7z and both RAR formats plus every compression filter
 * enabled, and walks their headers one by one. readEntries builds on openForReading and sorts each
 * way a walk can end into a ReadEnd, so callers never see libarchive status codes.
 */
#include "platform/archive/ReadArchive.h"

#include "platform/archive/ArchiveError.h"

#include <QFile>

namespace platform::archive {

QString archiveError(::archive* a)
{
    return describeArchiveFailure(a, ArchiveDirection::Reading);
}

bool openForReading(const QString& path, ReadHandle* reader, QString* error)
{
    // The handle is reset before anything can fail, so the caller's handle owns the reader and
    // frees it even when opening fails.
    reader->reset(archive_read_new());
    archive_read_support_format_zip(reader->get());
    archive_read_support_format_7zip(reader->get());
    archive_read_support_format_rar(reader->get());
    archive_read_support_format_rar5(reader->get());
    archive_read_support_filter_all(reader->get());
    if (archive_read_open_filename(reader->get(), QFile::encodeName(path).constData(), 64 * 1024) != ARCHIVE_OK) {
        if (error)
            *error = archiveError(reader->get());
        return false;
    }
    return true;
}

ReadEnd readEntries(const QString& path, const std::function<bool(::archive*, archive_entry*)>& onEntry, QString* error)
{
    ReadHandle reader;
    if (!openForReading(path, &reader, error))
        return ReadEnd::NotArchive;
    for (bool first = true;; first = false) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            return ReadEnd::Done;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            if (error)
                *error = archiveError(reader.get());
            // A failure on the very first header with no format detected yet means the file was
            // never an archive; any later failure, or one after detection, counts as damage.
            return first && archive_format(reader.get()) == 0 ? ReadEnd::NotArchive : ReadEnd::Damaged;
        }
        if (!onEntry(reader.get(), entry))
            return ReadEnd::Stopped;
    }
}

} // namespace platform::archive
