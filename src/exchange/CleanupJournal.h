#pragma once

#include "exchange/JournalFile.h"

#include <QList>
#include <QString>
#include <optional>

namespace exchange {

// What a session cleanup still has to remove once its rows are gone: written
// to the disk before the cleanup's commit and removed when the files are
// gone, so that a cleanup cut short after its commit is finished from it at
// the next start or cleanup. It holds the session code and the candidates'
// stored photo names only; the cleanup makes the paths from them through the
// program tree's checks, so nothing read from it names a file outside data/.
class CleanupJournal {
public:
    struct Photo {
        QString stuPic;
        QString stuPicDir;
        friend bool operator==(const Photo&, const Photo&) = default;
    };
    struct Entry {
        QString clsNo;
        QList<Photo> photos;
    };

    explicit CleanupJournal(QString path);

    const QString& path() const { return m_file.path(); }
    bool exists() const;
    // On the disk, with its folder, when it returns true.
    bool write(const Entry& entry, QString* error) const;
    // nullopt with *error when it cannot be read or is damaged.
    std::optional<Entry> read(QString* error) const;
    bool remove(QString* error) const;

private:
    JournalFile m_file;
};

} // namespace exchange
