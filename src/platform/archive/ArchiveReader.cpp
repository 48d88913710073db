/*
 * Lists an archive through readEntries, turning each header into an EntryInfo. The callback always
 * returns true, so every entry is visited. The list is returned only when the read ends as Done.
 */
#include "platform/archive/ArchiveReader.h"

#include "platform/archive/ReadArchive.h"

#include <archive_entry.h>

namespace platform::archive {

std::optional<QList<EntryInfo>> listEntries(const QString& path, QString* error)
{
    QList<EntryInfo> entries;
    const ReadEnd end = readEntries(
        path,
        [&entries](::archive*, archive_entry* entry) {
            EntryInfo info;
            const char* utf8 = archive_entry_pathname_utf8(entry);
            // Prefers the header's UTF-8 name. When libarchive gives none, the raw name is decoded
            // with the local 8-bit codec.
            info.name = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(archive_entry_pathname(entry));
            switch (archive_entry_filetype(entry)) {
            case AE_IFREG:
                info.kind = EntryInfo::Kind::File;
                break;
            case AE_IFDIR:
                info.kind = EntryInfo::Kind::Directory;
                break;
            default:
                info.kind = EntryInfo::Kind::Other;
            }
            info.size = archive_entry_size(entry);
            entries.append(info);
            return true;
        },
        error);
    // A damaged tail drops the whole list, including the entries that were read before it.
    if (end != ReadEnd::Done)
        return std::nullopt;
    return entries;
}

} // namespace platform::archive
