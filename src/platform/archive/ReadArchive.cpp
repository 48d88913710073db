#include "platform/archive/ReadArchive.h"

#include <QFile>

namespace platform::archive {

QString archiveError(::archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("压缩包已损坏");
}

bool openForReading(const QString& path, ReadHandle* reader, QString* error)
{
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

} // namespace platform::archive
