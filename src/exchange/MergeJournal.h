#pragma once

#include "core/paths/ProgramTree.h"
#include "exchange/JournalFile.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace core::db {
class Database;
}

namespace exchange {

// One photo file that a merge takes over from the package unpacked in the
// work folder, named by the values stored with its row: the paths are made
// from them through the program tree's checks, each time they are used.
struct PhotoMove {
    enum class Kind { Registration, Card, Onsite };
    Kind kind = Kind::Registration;
    QString folder; // stu_picdir of a registration photo, cls_no of an on-site one
    QString name;   // stu_pic, stu_id_no or photo_name

    // Where the file comes from, below the work folder ("pic/sub/p.jpg"), and
    // where it goes: a folder under data/ (whose path may have failed its
    // check, with the reason) and the file's name there.
    struct Place {
        QString source;
        core::SafePath folder;
        QString name;
    };
    // The folders already looked up, by kind and stored folder: a folder the
    // merge has yet to make costs the tree a listing of its parent at every
    // look-up, and a package has thousands of photos in a few folders.
    using FolderCache = QHash<QString, core::SafePath>;

    // False when a stored name cannot be part of a path.
    bool place(const core::ProgramTree& tree, Place* place, FolderCache* folders = nullptr) const;

    friend bool operator==(const PhotoMove&, const PhotoMove&) = default;
};

// The record of the photo moves of a merge (data/merge.journal), written to
// the disk before the merge's commit and removed once the photos are in
// place. Which commit it belongs to is told by a token that the merge's
// transaction also writes into the main database: a record whose token the
// database does not hold belongs to a merge that never committed.
class MergeJournal {
public:
    struct Entry {
        QString token;
        bool overwrite = false;
        QList<PhotoMove> moves;
    };

    explicit MergeJournal(const core::ProgramTree& tree);

    const QString& path() const { return m_file.path(); }
    bool exists() const;
    // On the disk, with its folder, when it returns true.
    bool write(const Entry& entry, QString* error) const;
    // nullopt with *error when it cannot be read or is damaged.
    std::optional<Entry> read(QString* error) const;
    bool remove(QString* error) const;

    // A token no other merge had.
    static QString newToken();
    // Inside the merge's transaction: the database holds token from its
    // commit on. False with *error.
    static bool markCommit(core::db::Database& database, const QString& token, QString* error);
    // Whether the merge of token committed; nullopt with *error when the
    // database cannot tell.
    static std::optional<bool> committed(core::db::Database& database, const QString& token, QString* error);

private:
    JournalFile m_file;
};

} // namespace exchange
