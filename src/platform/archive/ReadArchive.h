#pragma once

#include <QString>

#include <archive.h>

#include <memory>

namespace platform::archive {

struct ReadDeleter {
    void operator()(::archive* a) const { archive_read_free(a); }
};
using ReadHandle = std::unique_ptr<::archive, ReadDeleter>;

// A reader of path that recognises zip, 7z and RAR by content. False with
// *error when the file cannot be opened; the handle is set either way.
bool openForReading(const QString& path, ReadHandle* reader, QString* error);

// The library's text for the last failure of a.
QString archiveError(::archive* a);

} // namespace platform::archive
