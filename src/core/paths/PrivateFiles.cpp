#include "core/paths/PrivateFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// Written in data/ once its whole tree has been set to its owner alone.
const QString kTreeRestrictedMarker = QStringLiteral(".owner-only");

} // namespace

bool restrictEntryToOwner(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return true; // gone meanwhile: nothing left to protect
    mode_t wanted;
    if (S_ISDIR(info.st_mode))
        wanted = kFolderMode;
    else if (S_ISREG(info.st_mode))
        wanted = kFileMode;
    else
        return true;
    if ((info.st_mode & 07777) == wanted || ::chmod(name.constData(), wanted) == 0)
        return true;
    if (error && error->isEmpty())
        *error = QStringLiteral("无法更改 %1 的访问权限").arg(QDir::toNativeSeparators(path));
    return false;
}

void restrictNewFilesToOwner()
{
    ::umask(077);
}

bool restrictToOwner(const QString& folder, QString* error)
{
    if (error)
        error->clear();
    bool ok = restrictEntryToOwner(folder, error);
    // NoSymLinks: a link is neither listed nor entered.
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        ok = restrictEntryToOwner(entries.next(), error) && ok;
    return ok;
}

bool restrictDataTree(const ProgramTree& tree, QString* error)
{
    if (error)
        error->clear();
    const QDir data(tree.dataDir());
    const QString marker = data.filePath(kTreeRestrictedMarker);
    if (!QFileInfo::exists(marker)) {
        if (!restrictToOwner(tree.dataDir(), error))
            return false; // walked again at the next start
        QFile file(marker);
        if (!file.open(QIODevice::WriteOnly))
            return true; // the tree is tightened; the walk is only repeated
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return true;
    }
    bool ok = restrictEntryToOwner(tree.dataDir(), error);
    for (const QString& name :
         data.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        ok = restrictEntryToOwner(data.filePath(name), error) && ok;
    return ok;
}

void removeCompactionLeftovers(const ProgramTree& tree)
{
    const QString copy = tree.compactionCopy();
    for (const QString& path : {copy, copy + QStringLiteral("-journal")}) {
        // A link goes, never what it points to.
        if (QFileInfo(path).isSymLink() || QFileInfo(path).isFile())
            QFile::remove(path);
    }
}

} // namespace core
