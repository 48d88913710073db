#pragma once

#include <QString>
#include <QStringList>

#include <limits>

namespace platform::archive {

// Bounds of an unpacking: a package larger than these is refused. The sizes
// the archive declares are checked before a member is inflated, and the
// bytes a member really gives while it is inflated.
struct ExtractLimits {
    qint64 maxEntries = 200000;
    // The whole, beside what the disk can take (keepFreeBytes); no fixed
    // ceiling by default.
    qint64 maxBytes = std::numeric_limits<qint64>::max();
    // One member. The largest file the system itself writes into a package
    // is its database: about 30 MB for a site of 30,000 candidates with three
    // photos and three verdicts each, so this is eight times that. Photos
    // are far smaller (the desk's at most 350 x 260 pixels, the card's
    // 102 x 126, registration photos as delivered, a few MB at the most).
    qint64 maxMemberBytes = qint64(256) * 1024 * 1024;
    // What stays free on the target's disk once the whole is unpacked: room
    // for the copy of the package database, the main database's growth and
    // the rest of the computer.
    qint64 keepFreeBytes = qint64(512) * 1024 * 1024;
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
// it declares and archives beyond limits or beyond the target disk's free
// space refuse the whole archive: what was written is removed again.
ExtractResult extractArchive(const QString& archive, const QString& target, const QStringList& tops,
                             const ExtractLimits& limits, QString* error);

} // namespace platform::archive
