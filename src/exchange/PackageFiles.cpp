/*
 * Collects the members of a package archive and finds the photo files it carries. PackageEntries
 * keeps its entries in insertion order along with a set of lower-case names, so a file adds its
 * parent folders first and names that differ only in case are kept once. PackagePhotoFinder tries
 * the exact path first; otherwise it lists the folder once into a lower-case map and reuses that
 * map for later lookups. The free functions empty the work folder without following links, and
 * test a path with lstat so that a link is never taken for a file or folder.
 */
#include "exchange/PackageFiles.h"

#include "platform/archive/EntryName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

#include <sys/stat.h>

namespace exchange {

void PackageEntries::addDirectory(const QString& name)
{
    // Folder names always end in "/" so that isDirectory can tell them apart, and "a" and "a/" map
    // to one key.
    const QString folder = name.endsWith(u'/') ? name : name + u'/';
    const QString key = folder.toLower();
    // A folder already added, in any case, is skipped; "Pic/" after "pic/" adds nothing.
    if (m_names.contains(key))
        return;
    m_names.insert(key);
    m_entries.append({folder, QString()});
}

bool PackageEntries::addFile(const QString& name, const QString& source)
{
    const QString key = name.toLower();
    if (m_names.contains(key))
        return false;
    // For "pic/sub/a.jpg" the loop adds "pic/" and then "pic/sub/" before the file, so a folder
    // always comes before what it holds.
    const QStringList parts = name.split(u'/');
    for (qsizetype i = 1; i < parts.size(); ++i)
        addDirectory(parts.mid(0, i).join(u'/'));
    m_names.insert(key);
    m_entries.append({name, source});
    return true;
}

bool PackageEntries::addTree(const QString& prefix, const QString& folder, QString* error)
{
    // The prefix folder is added even when folder turns out to be missing.
    addDirectory(prefix);
    QDir dir(folder);
    if (!dir.exists()) {
        if (error)
            *error = QStringLiteral("找不到文件夹 %1").arg(folder);
        return false;
    }
    const QFileInfoList found =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : found) {
        // Links are skipped rather than followed, and a name that safeEntryPart refuses is left
        // out together with everything beneath it.
        if (info.isSymLink() || !platform::archive::safeEntryPart(info.fileName()))
            continue;
        const QString name = prefix + u'/' + info.fileName();
        if (info.isDir()) {
            if (!addTree(name, info.filePath(), error))
                return false;
        } else if (info.isFile()) {
            // A file whose name clashes in case with one already added is dropped; the result is
            // ignored on purpose, so the walk goes on.
            addFile(name, info.filePath());
        }
    }
    return true;
}

QString PackagePhotoFinder::find(const QString& folder, const QString& file)
{
    const QString exact = folder + u'/' + file;
    if (QFileInfo::exists(exact))
        return exact;
    // The listing is cached per folder string, so many missing photos in one folder list it only
    // once.
    auto names = m_folders.find(folder);
    if (names == m_folders.end()) {
        QHash<QString, QString> byLowerCase;
        const QStringList entries =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // The first of the names that differ only in case, as ProgramTree.
        for (const QString& entry : entries) {
            if (!byLowerCase.contains(entry.toLower()))
                byLowerCase.insert(entry.toLower(), entry);
        }
        names = m_folders.insert(folder, byLowerCase);
    }
    const auto match = names->constFind(file.toLower());
    // With no match the exact path comes back, and isPlainFile then rejects it as missing.
    return match == names->constEnd() ? exact : folder + u'/' + *match;
}

bool PackagePhotoFinder::registrationPhoto(const QVariant& stuPicDir, const QVariant& stuPic, QString* name,
                                           QString* source)
{
    QStringList parts;
    QString file;
    QString unsafe;
    // Both stored names must pass the checks: parts receives the subfolder split for the archive
    // name, and file the component looked up on disk.
    if (!core::ProgramTree::splitSubFolder(stuPicDir.toString(), &parts, &unsafe)
        || !core::ProgramTree::storedComponent(stuPic.toString(), &file, &unsafe))
        return false;
    const core::SafePath folder = m_tree.registrationPhotoDir(stuPicDir.toString());
    if (!folder.ok())
        return false;
    const QString path = find(folder.path, file);
    if (!isPlainFile(path))
        return false;
    *name = (QStringList{QStringLiteral("pic")} + parts + QStringList{file}).join(u'/');
    *source = path;
    return true;
}

bool PackagePhotoFinder::cardPhoto(const QVariant& stuIdNo, QString* name, QString* source)
{
    QString stem;
    QString unsafe;
    // The file on disk uses the nameOnDisk form of the ID, while the archive name uses the stem
    // from storedComponent; both must pass their checks.
    const QString file = core::ProgramTree::nameOnDisk(stuIdNo.toString()) + QStringLiteral(".jpg");
    if (!core::ProgramTree::storedComponent(stuIdNo.toString(), &stem, &unsafe)
        || !core::ProgramTree::safeComponent(file))
        return false;
    const QString path = find(m_tree.cardPicDir(), file);
    if (!isPlainFile(path))
        return false;
    *name = QStringLiteral("cardpic/") + stem + QStringLiteral(".jpg");
    *source = path;
    return true;
}

bool emptyWorkFolder(const QString& folder, QString* failed)
{
    // Emptied through a link, the work folder would be another folder.
    if (QFileInfo(folder).isSymLink()) {
        *failed = folder;
        return false;
    }
    QDir dir(folder);
    if (!dir.exists()) {
        // A missing work folder is made together with its parents, and it counts as emptied since
        // it holds nothing.
        if (QDir().mkpath(folder))
            return true;
        *failed = folder;
        return false;
    }
    const QFileInfoList found =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : found) {
        // Real folders are removed whole, while links, even links to folders, are removed as
        // entries, so their targets stay untouched.
        const bool removed = info.isDir() && !info.isSymLink() ? QDir(info.filePath()).removeRecursively()
                                                               : QFile::remove(info.filePath());
        // The loop stops at the first entry that stays, leaving later entries in place.
        if (!removed) {
            *failed = info.filePath();
            return false;
        }
    }
    return true;
}

bool isPlainFile(const QString& path)
{
    struct stat info {};
    // lstat looks at the link itself, so a link to a regular file is not plain; a path that cannot
    // be examined is not plain either.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isPlainFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace exchange
