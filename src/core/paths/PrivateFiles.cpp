#include "core/paths/PrivateFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>

namespace core {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// Gives path its mode unless it has it; links and special files are left alone.
bool restrictEntry(const QString& path, QString* error)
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

bool isInterruptedSave(const QString& fileName)
{
    return fileName.endsWith(QStringLiteral(".part")) || fileName.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive);
}

} // namespace

void restrictNewFilesToOwner()
{
    ::umask(077);
}

bool restrictToOwner(const QString& folder, QString* error)
{
    if (error)
        error->clear();
    bool ok = restrictEntry(folder, error);
    // NoSymLinks: a link is neither listed nor entered.
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        ok = restrictEntry(entries.next(), error) && ok;
    return ok;
}

void removeInterruptedSaves(const ProgramTree& tree)
{
    const QDir paizhao(tree.paizhaoDir());
    const QStringList folders = paizhao.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& folder : folders) {
        QDir onsite(paizhao.filePath(folder));
        for (const QString& file : onsite.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
            if (isInterruptedSave(file))
                onsite.remove(file); // one that stays is tried again at the next start
        }
    }
}

} // namespace core
