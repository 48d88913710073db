#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace platform::archive {

// One entry of an archive as its header tells it.
struct EntryInfo {
    enum class Kind { File, Directory, Other };
    QString name; // as stored, UTF-8
    Kind kind = Kind::Other;
    qint64 size = 0;
};

// The entries of an archive, recognised by content (zip, 7z, RAR), without
// unpacking anything. Names are taken as UTF-8, which needs the UTF-8
// locale that Qt sets up for the program. nullopt with *error when the file is no archive or is
// damaged before its end.
std::optional<QList<EntryInfo>> listEntries(const QString& path, QString* error);

} // namespace platform::archive
