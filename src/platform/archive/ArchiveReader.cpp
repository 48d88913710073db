#include "platform/archive/ArchiveReader.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace platform::archive {

namespace {

struct ReadDeleter {
    void operator()(::archive* a) const { archive_read_free(a); }
};

QString archiveError(::archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("压缩包已损坏");
}

} // namespace

std::optional<QList<EntryInfo>> listEntries(const QString& path, QString* error)
{
    std::unique_ptr<::archive, ReadDeleter> reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_7zip(reader.get());
    archive_read_support_format_rar(reader.get());
    archive_read_support_format_rar5(reader.get());
    archive_read_support_filter_all(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(path).constData(), 64 * 1024) != ARCHIVE_OK) {
        if (error)
            *error = archiveError(reader.get());
        return std::nullopt;
    }
    QList<EntryInfo> entries;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            if (error)
                *error = archiveError(reader.get());
            return std::nullopt;
        }
        EntryInfo info;
        const char* utf8 = archive_entry_pathname_utf8(entry);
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
    }
    return entries;
}

} // namespace platform::archive
