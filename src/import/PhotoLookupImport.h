#pragma once

#include "core/paths/FolderIndex.h"
#include "core/paths/ProgramTree.h"

#include <QHash>
#include <QString>
#include <QVariant>

namespace core::db {
class Database;
}

namespace importer {

using core::FolderIndex;

class PhotoLookupView;
class RowSource;

struct PhotoLookupRequest {
    QString sourceFolder;   // the folder of the photo files, as typed or picked
    QString lookupDatabase; // the Access file whose table ksxx names the photos
};

// What one run did, for the closing box and the tests.
struct PhotoLookupResult {
    bool ran = false; // false: stopped before the candidates were read
    int candidates = 0;
    int imported = 0;
};

// Gives the candidates of the main database the registration photos that a
// photo lookup database names: each candidate's `stu_pic` becomes the name
// of the first `ksxx` row with its exam number, and that file is copied from
// the photo folder into data/pic (and the candidate's sub-folder). The
// registration-photo mark is not touched.
//
// Every box and the busy window are shown through the view. A
// lookup name that is not a plain file name is refused with a box and
// changes nothing; a photo is copied to a temporary name and renamed into
// place, so a failed copy keeps the old photo. A lookup database that cannot
// be read, or a database failure, ends the run with a box; what was done so
// far stays.
class PhotoLookupImport {
public:
    PhotoLookupImport(core::db::Database& database, core::ProgramTree tree, PhotoLookupView& view);

    PhotoLookupResult run(const PhotoLookupRequest& request);
    // The same with the lookup table read from lookup in place of the file
    // the request names (which must still exist).
    PhotoLookupResult run(const PhotoLookupRequest& request, RowSource& lookup);

private:
    enum class Step { Next, Stop };

    bool readLookup(RowSource& lookup);
    Step importOne(qint64 rowid, const QString& stuNo, const QString& stuPicDir, const QString& sourceFolder,
                   int* imported);
    void abandon(const QString& description);

    core::db::Database& m_db;
    core::ProgramTree m_tree;
    PhotoLookupView& m_view;
    FolderIndex m_folders;
    QHash<QString, QVariant> m_lookup; // folded exam number -> first stu_pic0
};

} // namespace importer
