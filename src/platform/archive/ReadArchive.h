#pragma once

#include <QString>

#include <archive.h>

#include <functional>
#include <memory>

namespace platform::archive {

struct ReadDeleter {
    void operator()(::archive* a) const { archive_read_free(a); }
};
using ReadHandle = std::unique_ptr<::archive, ReadDeleter>;

// A reader of path that recognises zip, 7z and RAR by content. False with
// *error when the file cannot be opened; the handle is set either way.
bool openForReading(const QString& path, ReadHandle* reader, QString* error);

// The last failure of reading a: the reason, the library's text in brackets
// (describeArchiveFailure).
QString archiveError(::archive* a);

// How a walk over the entries of an archive ended.
enum class ReadEnd {
    Done,
    // The file cannot be opened, or its first header is of no known format.
    NotArchive,
    // A later header is damaged; *error holds the library's text.
    Damaged,
    // onEntry returned false.
    Stopped,
};

// The one read loop over an archive: opens path (openForReading) and hands
// each entry header to onEntry in archive order, with the reader from which
// onEntry may take the entry's data. Warnings of a header count as read.
ReadEnd readEntries(const QString& path, const std::function<bool(::archive*, archive_entry*)>& onEntry,
                    QString* error);

} // namespace platform::archive
