#pragma once

#include "core/paths/ProgramTree.h"
#include "core/stamps/StampConstants.h"

#include <QByteArray>
#include <QString>

namespace core::db {
class Database;
}

namespace importer {

class ImportView;

struct PhotoImportRequest {
    QString sourceFolder; // as the folder picker left it, with a final separator
    QString seatFrom;     // the seat boxes' texts
    QString seatTo;
    bool overwrite = false; // replace photos already in the program folder
};

// Copies the registration photos of the candidates whose seat lies in the
// range from the chosen folder (with each candidate's sub-folder) into
// data/pic, and stamps each candidate's registration-photo mark from the
// photo that then lies there. Everything it meets goes into the log.
//
// Photo names and sub-folders come from the list: a row whose names could
// leave the photo folders is skipped with a log line. Source photos are
// found without regard to letter case or trailing blanks and dots (lists
// made on Windows; ProgramTree::nameOnDisk). A photo is written to a temporary name and renamed into place,
// so a failed copy never loses the photo that was there.
class PhotoFolderImport {
public:
    PhotoFolderImport(core::db::Database& database, core::ProgramTree tree, core::StampConstants constants,
                      ImportView& view);

    void run(const PhotoImportRequest& request);

private:
    core::db::Database& m_db;
    core::ProgramTree m_tree;
    core::StampConstants m_constants;
    ImportView& m_view;
};

// Copies source to target through a temporary file in target's folder that
// is renamed over target at the end. false with *error on failure; target
// is then unchanged. *content, when given, receives the bytes copied.
bool copyIntoPlace(const QString& source, const QString& target, QString* error, QByteArray* content = nullptr);

} // namespace importer
