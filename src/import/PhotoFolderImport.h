#pragma once

#include "core/paths/FolderIndex.h"
#include "core/paths/ProgramTree.h"
#include "core/stamps/StampConstants.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace core::db {
class Database;
class Statement;
} // namespace core::db

namespace importer {

using core::FolderIndex;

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
//
// The copies of a run overlap on a few threads; the log, the progress
// prompt and the marks are written on the calling thread, candidate by
// candidate in stored order, as a run one photo at a time writes them.
// A candidate whose registration photo is imported, as stored.
struct PhotoCandidate {
    QString stuNo;
    QString stuPic;
    QString stuPicDir;
    qint64 rowid = 0;
};

class PhotoFolderImport {
public:
    PhotoFolderImport(core::db::Database& database, core::ProgramTree tree, core::StampConstants constants,
                      ImportView& view);
    ~PhotoFolderImport();

    void run(const PhotoImportRequest& request);

    // The steps of run(), in its order; run() adds the progress window, the
    // transaction of the marks and the count at the end.

    // The source folder without its final separator; nullopt when the
    // request cannot run (the reason shown or logged).
    std::optional<QString> check(const PhotoImportRequest& request);
    // The candidates whose seat lies in the range, in stored order; nullopt
    // when they cannot be read (the database's text logged).
    std::optional<QList<PhotoCandidate>> candidates(const PhotoImportRequest& request);
    // Copies one candidate's photo unless it is there and overwrite is off,
    // then stores the mark of the photo that lies there. True when a photo
    // was copied.
    bool importPhoto(const PhotoCandidate& candidate, const QString& sourceFolder, bool overwrite);

private:
    struct Planned;
    struct Copied;
    class Copies;

    // importPhoto() in three steps: the names checked, the folders made and
    // the photos found (both logging nothing: the lines come with the plan),
    // and, once the plan's copy is done, the log and the mark.
    static Planned name(const PhotoCandidate& candidate);
    void locate(Planned& planned, const QString& sourceFolder, bool overwrite);
    bool finish(const Planned& planned, const Copied& copied);
    void storeMark(const PhotoCandidate& candidate, const std::optional<QString>& copiedCheckCode,
                   const QString& targetFile);

    core::db::Database& m_db;
    core::ProgramTree m_tree;
    core::StampConstants m_constants;
    ImportView& m_view;
    FolderIndex m_folders;
    std::unique_ptr<core::db::Statement> m_storeMark;
};

// Copies source to target through a temporary file in target's folder that
// is renamed over target at the end. false with *error on failure; target
// is then unchanged. *content, when given, receives the bytes copied.
bool copyIntoPlace(const QString& source, const QString& target, QString* error, QByteArray* content = nullptr);

// The same for a target that does not exist: the temporary file is created
// exclusively and renamed to the target, cheaper than a replacement. A
// target that appeared meanwhile is replaced as copyIntoPlace() does.
bool copyToNewFile(const QString& source, const QString& target, QString* error, QByteArray* content = nullptr);

// Makes base and the folders parts below it where they are missing, and
// tells the index. false with the system's reason (permission, disk full).
bool makeFolders(FolderIndex& folders, const QString& base, const QStringList& parts, QString* failure);

// A folder as typed or picked, without its final separators.
QString withoutFinalSeparator(const QString& folder);

} // namespace importer
