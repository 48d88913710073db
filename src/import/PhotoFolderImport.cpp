#include "import/PhotoFolderImport.h"

#include "core/db/Database.h"
#include "core/stamps/CEncrypt.h"
#include "core/stamps/FileCheckCode.h"
#include "core/stamps/RecordStamps.h"
#include "import/FolderIndex.h"
#include "import/ImportValues.h"
#include "import/ImportView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace importer {

namespace {

QString candidateLine(const QString& stuNo, const QString& description)
{
    return QStringLiteral("考生") + stuNo + u':' + description + QStringLiteral("\r\n");
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool readWhole(const QString& path, QByteArray* bytes, QString* error)
{
    const int in = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = systemError();
        return false;
    }
    char buffer[64 * 1024];
    ssize_t got = 0;
    while ((got = ::read(in, buffer, sizeof buffer)) != 0) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *error = systemError();
            ::close(in);
            return false;
        }
        bytes->append(buffer, got);
    }
    ::close(in);
    return true;
}

bool writeWhole(int fd, const QByteArray& bytes, QString* error)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            *error = systemError();
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

enum class Placed { Done, Failed, Unsupported };

// Writes bytes to an unnamed file in folder that gets the target's name only
// once it is complete; a photo that is there already is replaced through a
// temporary name. A new photo then costs one directory entry, as a plain
// copy does. Unsupported where the file system has no unnamed files or
// /proc is missing.
Placed placeUnnamed(const QByteArray& bytes, const QByteArray& folder, const QByteArray& target,
                    const QByteArray& temporary, QString* failure)
{
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return Placed::Unsupported;
    const struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (!writeWhole(fd, bytes, failure))
        return Placed::Failed;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0)
        return Placed::Done;
    if (errno != EEXIST)
        return Placed::Unsupported;
    ::unlink(temporary.constData());
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) != 0)
        return Placed::Unsupported;
    if (::rename(temporary.constData(), target.constData()) != 0) {
        *failure = systemError();
        ::unlink(temporary.constData());
        return Placed::Failed;
    }
    return Placed::Done;
}

// The same through a named temporary file beside the target.
bool placeNamed(const QByteArray& bytes, const QByteArray& target, const QByteArray& temporary, QString* failure)
{
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *failure = systemError();
        return false;
    }
    bool ok = writeWhole(fd, bytes, failure);
    if (::close(fd) != 0 && ok) {
        ok = false;
        *failure = systemError();
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        *failure = systemError();
    }
    if (!ok)
        ::unlink(temporary.constData());
    return ok;
}

// Makes base and the folders parts below it where they are missing, and
// tells the index. false with the system's reason (permission, disk full).
bool makeFolders(FolderIndex& folders, const QString& base, const QStringList& parts, QString* failure)
{
    const auto make = [&](const QString& path) {
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0 || errno == EEXIST)
            return true;
        *failure = systemError();
        return false;
    };
    if (!folders.resolve(base, {}).exists && !make(base))
        return false;
    QString parent = base;
    for (const QString& part : parts) {
        const FolderIndex::Found found = folders.resolve(parent, {part});
        if (!found.exists) {
            if (!make(found.path))
                return false;
            folders.added(parent, part, true);
        }
        parent = found.path;
    }
    return true;
}

QString withoutFinalSeparator(const QString& folder)
{
    QString path = folder;
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    return path;
}

} // namespace

bool copyIntoPlace(const QString& source, const QString& target, QString* error, QByteArray* content)
{
    QByteArray bytes;
    QString failure;
    if (!readWhole(source, &bytes, &failure)) {
        *error = QStringLiteral("无法读取文件%1：%2").arg(source, failure);
        return false;
    }
    const QFileInfo info(target);
    static const qint64 pid = QCoreApplication::applicationPid();
    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray temporary = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                                   + QStringLiteral(".%1.part").arg(pid));

    Placed placed = placeUnnamed(bytes, QFile::encodeName(info.absolutePath()), targetName, temporary, &failure);
    if (placed == Placed::Unsupported)
        placed = placeNamed(bytes, targetName, temporary, &failure) ? Placed::Done : Placed::Failed;
    if (placed == Placed::Failed) {
        *error = QStringLiteral("无法写入文件%1：%2").arg(target, failure);
        return false;
    }
    if (content)
        *content = std::move(bytes);
    return true;
}

PhotoFolderImport::PhotoFolderImport(core::db::Database& database, core::ProgramTree tree,
                                     core::StampConstants constants, ImportView& view)
    : m_db(database)
    , m_tree(std::move(tree))
    , m_constants(constants)
    , m_view(view)
{
}

void PhotoFolderImport::run(const PhotoImportRequest& request)
{
    if (request.sourceFolder.isEmpty())
        return;
    const QString sourceFolder = withoutFinalSeparator(request.sourceFolder);
    if (!QFileInfo(sourceFolder).isDir()) {
        m_view.showFailure(QStringLiteral("指定的目录不存在！"));
        return;
    }
    // Only the list import checks the seat boxes; alone, the photo import
    // cannot select by them when they are not numbers.
    if (!isNumeric(request.seatFrom) || !isNumeric(request.seatTo)) {
        m_view.appendLog(QStringLiteral("输入的座位号范围不是数值！\r\n"));
        return;
    }

    m_view.showProgress(QStringLiteral("正在导入考生照片..."));
    int count = 0;

    const auto rows = m_db.query(
        QStringLiteral("SELECT stu_no, stu_pic, stu_picdir, rowid FROM student WHERE stu_seat>=? AND stu_seat<=? "
                       "ORDER BY rowid"),
        {numericValue(request.seatFrom), numericValue(request.seatTo)});
    if (!rows)
        m_view.appendLog(m_db.lastError() + QStringLiteral("\r\n"));

    // The marks of a run are written in one transaction (one disk sync).
    core::db::Transaction transaction(m_db);
    // The row of that stu_no, found by its rowid.
    auto storeMark = m_db.prepare(QStringLiteral("UPDATE student SET PhotoMark=? WHERE rowid=?"));
    core::CEncrypt encrypt(m_constants);
    FolderIndex folders;
    const QString picDir = m_tree.picDir();

    for (qsizetype i = 0; rows && i < rows->size(); ++i) {
        const QString stuNo = nullToEmpty(rows->values[i][0]);
        const QString stuPic = nullToEmpty(rows->values[i][1]);
        const QString stuPicDir = nullToEmpty(rows->values[i][2]);

        QStringList subFolder;
        QString error;
        if (!core::ProgramTree::splitSubFolder(stuPicDir, &subFolder, &error)) {
            m_view.appendLog(candidateLine(stuNo, error));
            continue;
        }
        // An empty name is logged as a missing photo below.
        QString photoName;
        if (!stuPic.isEmpty() && !core::ProgramTree::storedComponent(stuPic, &photoName, &error)) {
            m_view.appendLog(candidateLine(stuNo, error));
            continue;
        }

        // The target folder is made before the photo is looked for.
        const FolderIndex::Found targetFolder = folders.resolve(picDir, subFolder);
        QString folderFailure;
        if (!targetFolder.exists && !makeFolders(folders, picDir, subFolder, &folderFailure))
            m_view.appendLog(candidateLine(stuNo, QStringLiteral("无法创建文件夹%1：%2").arg(targetFolder.path, folderFailure)));

        m_view.setProgress(QStringLiteral("正在导入考生照片") + stuPic);

        const FolderIndex::Found sourceFile =
            photoName.isEmpty() ? FolderIndex::Found{} : folders.resolve(sourceFolder, subFolder + QStringList{photoName});
        if (!sourceFile.exists || sourceFile.isDir) {
            m_view.appendLog(QStringLiteral("找不到考生") + stuNo + QStringLiteral("的照片——") + stuPic
                             + QStringLiteral("\r\n"));
            continue;
        }

        const FolderIndex::Found existing = folders.resolve(picDir, subFolder + QStringList{photoName});
        const QString targetFile = existing.exists ? existing.path : targetFolder.path + u'/' + photoName;
        QByteArray copiedBytes;
        bool copied = false;
        if (!existing.exists || request.overwrite) {
            if (copyIntoPlace(sourceFile.path, targetFile, &error, &copiedBytes)) {
                copied = true;
                ++count;
                if (!existing.exists)
                    folders.added(targetFolder.path, photoName, false);
            } else {
                // Into a folder that could not be made the copy fails for
                // want of it; the reason is the folder's.
                if (!folderFailure.isEmpty())
                    error = QStringLiteral("无法写入文件%1：%2").arg(targetFile, folderFailure);
                m_view.appendLog(candidateLine(stuNo, error));
                // Nothing lies there to make a mark of.
                if (!existing.exists)
                    continue;
            }
        }

        // The mark belongs to the photo that now lies in the program folder,
        // copied or kept. A copied photo's bytes are still at hand: its check
        // code is made from them rather than from the file read back.
        const std::optional<QString> mark = copied
            ? core::RegistrationPhotoMark::fromCheckCode(encrypt, core::checkCodeOfBytes(copiedBytes), stuNo, &error)
            : core::RegistrationPhotoMark::make(encrypt, targetFile, stuNo, &error);
        if (!mark) {
            m_view.appendLog(candidateLine(stuNo, error));
            continue;
        }
        const bool stored =
            storeMark && storeMark->bindAll({*mark, rows->values[i][3]}) && storeMark->step() == core::db::Statement::Step::Done;
        const QString markError = stored ? QString() : m_db.lastError();
        if (storeMark)
            storeMark->reset();
        if (!stored)
            m_view.appendLog(candidateLine(stuNo, markError));
    }

    storeMark.reset();
    if (transaction.active() && !transaction.commit())
        m_view.appendLog(m_db.lastError() + QStringLiteral("\r\n"));
    m_view.closeProgress();
    m_view.appendLog(QStringLiteral("共导入%1张照片！\r\n").arg(count));
}

} // namespace importer
