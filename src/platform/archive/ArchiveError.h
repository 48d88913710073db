#pragma once

#include <QString>

struct archive;

namespace platform::archive {

enum class ArchiveDirection { Reading, Writing };

// A failed system call in the operator's words: the reason first where the
// error has one (a full disk, a missing permission), the system's text in
// brackets.
QString describeSystemError(int error);

// The last failure of libarchive on a, the same way: the reason (a full
// disk, a missing permission, else a damaged archive when reading or a write
// that failed), then the library's own text in brackets.
QString describeArchiveFailure(::archive* a, ArchiveDirection direction);

} // namespace platform::archive
