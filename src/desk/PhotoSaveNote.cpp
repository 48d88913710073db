#include "desk/PhotoSaveNote.h"

#include "platform/files/ReplaceFile.h"
#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace desk {

namespace {

const QString kNoteSuffix = QStringLiteral(".note");
// Two short names and two line ends; anything longer is no note of ours.
constexpr qint64 kMaxNoteBytes = 4096;

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool isRegularFile(const QByteArray& path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Removes path when it is a regular file (never through a link); true when
// it is gone.
bool removeRegularFile(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(encoded.constData(), &info) != 0)
        return errno == ENOENT;
    return !S_ISREG(info.st_mode) || ::unlink(encoded.constData()) == 0 || errno == ENOENT;
}

struct Noted {
    QString clsNo;
    QString photoName;
};

// The session and photo name a note holds; nullopt for anything that is not
// a whole note of a JPEG with safe names.
std::optional<Noted> readNote(const QString& path)
{
    QFile file(path);
    if (!isRegularFile(QFile::encodeName(path)) || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(file.read(kMaxNoteBytes + 1)).split(u'\n');
    if (lines.size() != 3 || !lines[2].isEmpty())
        return std::nullopt;
    Noted noted{lines[0], lines[1]};
    if (!core::ProgramTree::safeComponent(noted.clsNo) || !core::ProgramTree::safeComponent(noted.photoName)
        || !noted.photoName.endsWith(QStringLiteral(".jpg")))
        return std::nullopt;
    return noted;
}

// The names of the files a noted save may have left in its session folder:
// the photo and its still, and the temporary files that writing either
// makes beside it (platform::files::uniqueNameBeside). The folder is read
// for the temporary names only, and by their whole shape.
QStringList filesOfSave(const QString& folder, const Noted& noted)
{
    const QString stillName = noted.photoName.chopped(4) + QStringLiteral(".bmp");
    QStringList names{noted.photoName, stillName};
    const std::string photo = QFile::encodeName(noted.photoName).toStdString();
    const std::string still = QFile::encodeName(stillName).toStdString();
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* entries = ::opendir(encoded.constData());
    if (!entries)
        return names;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name(entry->d_name);
        if (platform::files::isTemporaryNameOf(name, photo) || platform::files::isTemporaryNameOf(name, still))
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(entries);
    return names;
}

// Removes what the noted save left that no photo row names (by its name, in
// any session, as the program finds photos: letter case and trailing blanks
// or dots aside). False with *failure when the database could not be asked
// or a file could not be removed.
bool removeFilesOfSave(core::ProgramContext& context, const Noted& noted, QString* failure)
{
    const core::SafePath folder = context.tree.onsitePhotoDir(noted.clsNo);
    if (!folder.ok())
        return true;
    bool removed = false;
    for (const QString& name : filesOfSave(folder.path, noted)) {
        const QString path = folder.path + u'/' + name;
        if (!isRegularFile(QFile::encodeName(path)))
            continue;
        const auto named = context.database->query(
            QStringLiteral("SELECT 1 FROM photo WHERE rtrim(photo_name, ' .')=? COLLATE NOCASE LIMIT 1"), {name});
        if (!named) {
            *failure = context.database->lastError();
            return false;
        }
        if (!named->isEmpty())
            continue;
        if (!removeRegularFile(path)) {
            *failure = QStringLiteral("无法删除文件 %1").arg(QDir::toNativeSeparators(path));
            return false;
        }
        removed = true;
    }
    // The files are gone for good before the note goes.
    std::string ignored;
    if (removed)
        platform::files::syncFolderOf(QFile::encodeName(folder.path + u'/' + noted.photoName).toStdString(), &ignored);
    return true;
}

} // namespace

bool makeFolder(const QString& folder, QString* reason)
{
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat info {};
    if (::mkdir(encoded.constData(), 0777) == 0
        || (errno == EEXIST && ::stat(encoded.constData(), &info) == 0 && S_ISDIR(info.st_mode)))
        return true;
    *reason = systemReason();
    return false;
}

bool writeWhole(const QString& path, const QByteArray& bytes, bool durable, QString* reason)
{
    platform::files::WriteOptions options;
    options.sync = durable;
    std::string why;
    if (platform::files::writeReplacing(QFile::encodeName(path).toStdString(),
                                        std::string_view(bytes.constData(), std::size_t(bytes.size())), &why, options))
        return true;
    *reason = QString::fromLocal8Bit(why);
    return false;
}

std::optional<PhotoSaveNote> PhotoSaveNote::write(const core::ProgramTree& tree, const QString& clsNo,
                                                  const QString& photoName, const WriteWhole& writer, QString* reason)
{
    const QString folder = tree.photoSavesDir();
    if (!QFileInfo(folder).isDir()) {
        if (!makeFolder(folder, reason))
            return std::nullopt;
        // The folder's own name goes to the disk with the first note.
        std::string ignored;
        platform::files::syncFolderOf(QFile::encodeName(folder).toStdString(), &ignored);
    }
    PhotoSaveNote note(folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + kNoteSuffix);
    if (!writer(note.m_path, (clsNo + u'\n' + photoName + u'\n').toUtf8(), true, reason))
        return std::nullopt;
    return note;
}

void PhotoSaveNote::remove() const
{
    // A note that stays only makes the next start look at a photo a row names.
    QFile::remove(m_path);
}

bool removeInterruptedPhotoSaves(core::ProgramContext& context, QString* error)
{
    const QDir notes(context.tree.photoSavesDir());
    if (!notes.exists())
        return true;
    QString firstError;
    const auto fail = [&firstError](const QString& text) {
        if (firstError.isEmpty())
            firstError = text;
    };
    const QStringList names = notes.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString notePath = notes.filePath(name);
        // A note whose writing was cut short never got its name: no photo of
        // its save took one either.
        if (name.endsWith(QStringLiteral(".part"))) {
            removeRegularFile(notePath);
            continue;
        }
        if (!name.endsWith(kNoteSuffix))
            continue;
        // Nothing is removed on a damaged note's word.
        if (const std::optional<Noted> noted = readNote(notePath)) {
            QString failure;
            if (!removeFilesOfSave(context, *noted, &failure)) {
                fail(failure);
                continue; // tried again at the next start
            }
        }
        removeRegularFile(notePath);
    }
    if (error)
        *error = firstError;
    return firstError.isEmpty();
}

} // namespace desk
