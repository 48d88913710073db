#pragma once

#include <QString>
#include <QStringList>

namespace platform::archive {

// Bounds of an unpacking: a package larger than these is refused. The sizes
// the archive declares are checked before a member is inflated, and the
// bytes a member really gives while it is inflated.
struct ExtractLimits {
    qint64 maxEntries = 200000;
    qint64 maxBytes = qint64(10) * 1024 * 1024 * 1024;
    // One member: the package database is the largest.
    qint64 maxMemberBytes = qint64(1) * 1024 * 1024 * 1024;
};

// How an unpacking ended.
enum class ExtractResult {
    Done,
    // The file is no archive libarchive recognises (zip, 7z, RAR).
    NotArchive,
    // The archive is damaged, holds an entry that is refused or goes beyond
    // the limits; error says which. Nothing of it is left in target.
    Refused,
};

// Unpacks the regular files and folders of an archive whose first name part
// is one of tops into target (an existing, empty folder). Entries under other
// names are passed over. Links, devices, encrypted entries, unsafe names
// (absolute, "..", "\"), a name given twice, a member giving more bytes than
// it declares and archives beyond limits refuse the whole archive: what was
// written is removed again.
ExtractResult extractArchive(const QString& archive, const QString& target, const QStringList& tops,
                             const ExtractLimits& limits, QString* error);

} // namespace platform::archive
