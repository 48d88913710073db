#pragma once

#include <QString>
#include <QStringList>

namespace core {

// A path built from names that came from the database or an outside file.
// When a name is unsafe the path is empty and error says why.
struct SafePath {
    QString path;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Every path under the program folder. Code receives the tree as a value and
// never reads a global path, so tests run in a temporary folder.
//
// Existing files are found without regard to letter case (data made on
// Windows mixes "cardPic" and "cardpic"); new files get the canonical spelling
// used here. A name from the database loses its trailing blanks and dots
// before it becomes part of a path, as the Windows file system that made the
// data reads it: "0101003.jpg  " is looked up and created as "0101003.jpg".
class ProgramTree {
public:
    explicit ProgramTree(QString root);

    // The tree of the running executable's folder (the application object
    // exists).
    static ProgramTree ofExecutable();

    const QString& root() const { return m_root; }

    QString dataDir() const;
    QString databaseFile() const;    // data/StuDB.dat
    QString compactionCopy() const;  // data/studb1.dat
    QString packageTemplate() const; // data/outdb.dat
    QString picDir() const;          // data/pic
    QString paizhaoDir() const;      // data/paizhao
    QString cardPicDir() const;      // data/cardPic
    QString photoSavesDir() const;   // data/photo-saves: notes of photo saves under way
    QString tmpDir() const;
    QString outputDir() const;
    QString cascadeFile() const;  // haarcascade_frontalface_alt.xml
    QString settingsFile() const; // the deployment settings
    QString modelsDir() const;
    QString componentRegistry() const;
    // The program that reads the database of another computer's package.
    QString packageReader() const;

    // data/pic[/stu_picdir]/stu_pic. stu_picdir may hold nested folders
    // separated by "\" or "/"; a blank one means data/pic itself.
    // The names from the database below lose their trailing blanks and dots
    // (nameOnDisk) before they are checked.
    SafePath registrationPhoto(const QString& stuPicDir, const QString& stuPic) const;
    // data/pic[/stu_picdir]
    SafePath registrationPhotoDir(const QString& stuPicDir) const;
    // data/paizhao/cls_no
    SafePath onsitePhotoDir(const QString& clsNo) const;
    // data/paizhao/cls_no/photo_name
    SafePath onsitePhoto(const QString& clsNo, const QString& photoName) const;
    // data/cardPic/stu_id_no + extension (".jpg", ".bmp", ".wlt")
    SafePath cardPhoto(const QString& stuIdNo, const QString& extension) const;

    // True when name can be one component of a path: not empty, not "." or
    // "..", no "/", "\", ":", NUL or other control characters.
    static bool safeComponent(const QString& name);

    // A stored file or folder name as the file system reads it: without its
    // trailing blanks and dots ("0101003.jpg  " is "0101003.jpg", ".." is
    // empty).
    static QString nameOnDisk(const QString& name);

    // nameOnDisk(name) when that is a safe component; *error otherwise.
    static bool storedComponent(const QString& name, QString* component, QString* error);

    // Splits a stored sub-folder ("A01\B") into checked components, each
    // without surrounding blanks and trailing dots. Fails on absolute names and
    // on any unsafe component; blank parts are dropped.
    static bool splitSubFolder(const QString& subFolder, QStringList* parts, QString* error);

    // The path of an existing file or folder whose spelling may differ from
    // path in letter case below base; path itself when nothing matches.
    static QString findExisting(const QString& base, const QStringList& relativeParts);

    // Resolves path (inside the program folder) against the disk without
    // regard to letter case.
    QString existing(const QString& relative) const;

private:
    QString under(const QStringList& parts) const;

    QString m_root;
};

} // namespace core
