#include "import/PhotoFolderImport.h"

#include "core/db/Database.h"
#include "core/paths/FolderIndex.h"
#include "core/stamps/CEncrypt.h"
#include "core/stamps/FileCheckCode.h"
#include "core/stamps/RecordStamps.h"
#include "import/ImportValues.h"
#include "import/ImportView.h"
#include "platform/files/ReplaceFile.h"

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

} // namespace

QString withoutFinalSeparator(const QString& folder)
{
    QString path = folder;
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\')))
        path.chop(1);
    return path;
}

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

bool copyIntoPlace(const QString& source, const QString& target, QString* error, QByteArray* content)
{
    QByteArray bytes;
    QString failure;
    if (!readWhole(source, &bytes, &failure)) {
        *error = QStringLiteral("无法读取文件%1：%2").arg(source, failure);
        return false;
    }
    std::string reason;
    if (!platform::files::writeReplacing(QFile::encodeName(QFileInfo(target).absoluteFilePath()).toStdString(),
                                         std::string_view(bytes.constData(), std::size_t(bytes.size())), &reason)) {
        *error = QStringLiteral("无法写入文件%1：%2").arg(target, QString::fromLocal8Bit(reason.c_str()));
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

PhotoFolderImport::~PhotoFolderImport() = default;

void PhotoFolderImport::run(const PhotoImportRequest& request)
{
    const std::optional<QString> sourceFolder = check(request);
    if (!sourceFolder)
        return;

    m_view.showProgress(QStringLiteral("正在导入考生照片..."));
    const std::optional<QList<PhotoCandidate>> found = candidates(request);

    // The marks of a run are written in one transaction (one disk sync).
    core::db::Transaction transaction(m_db);
    m_folders = FolderIndex();
    int count = 0;
    for (const PhotoCandidate& candidate : found.value_or(QList<PhotoCandidate>())) {
        if (importPhoto(candidate, *sourceFolder, request.overwrite))
            ++count;
    }
    m_storeMark.reset();

    if (transaction.active() && !transaction.commit())
        m_view.appendLog(m_db.lastError() + QStringLiteral("\r\n"));
    m_view.closeProgress();
    m_view.appendLog(QStringLiteral("共导入%1张照片！\r\n").arg(count));
}

std::optional<QString> PhotoFolderImport::check(const PhotoImportRequest& request)
{
    if (request.sourceFolder.isEmpty())
        return std::nullopt;
    const QString sourceFolder = withoutFinalSeparator(request.sourceFolder);
    if (!QFileInfo(sourceFolder).isDir()) {
        m_view.showFailure(QStringLiteral("指定的目录不存在！"));
        return std::nullopt;
    }
    // Only the list import checks the seat boxes; alone, the photo import
    // cannot select by them when they are not numbers.
    if (!isNumeric(request.seatFrom) || !isNumeric(request.seatTo)) {
        m_view.appendLog(QStringLiteral("输入的座位号范围不是数值！\r\n"));
        return std::nullopt;
    }
    return sourceFolder;
}

std::optional<QList<PhotoCandidate>> PhotoFolderImport::candidates(const PhotoImportRequest& request)
{
    const auto rows = m_db.query(
        QStringLiteral("SELECT stu_no, stu_pic, stu_picdir, rowid FROM student WHERE stu_seat>=? AND stu_seat<=? "
                       "ORDER BY rowid"),
        {numericValue(request.seatFrom), numericValue(request.seatTo)});
    if (!rows) {
        m_view.appendLog(m_db.lastError() + QStringLiteral("\r\n"));
        return std::nullopt;
    }
    QList<PhotoCandidate> found;
    found.reserve(rows->size());
    for (const QVariantList& row : rows->values)
        found.append({nullToEmpty(row[0]), nullToEmpty(row[1]), nullToEmpty(row[2]), row[3].toLongLong()});
    return found;
}

bool PhotoFolderImport::importPhoto(const PhotoCandidate& candidate, const QString& sourceFolder, bool overwrite)
{
    const QString& stuNo = candidate.stuNo;
    const QString& stuPic = candidate.stuPic;
    const QString picDir = m_tree.picDir();

    QStringList subFolder;
    QString error;
    if (!core::ProgramTree::splitSubFolder(candidate.stuPicDir, &subFolder, &error)) {
        m_view.appendLog(candidateLine(stuNo, error));
        return false;
    }
    // An empty name is logged as a missing photo below.
    QString photoName;
    if (!stuPic.isEmpty() && !core::ProgramTree::storedComponent(stuPic, &photoName, &error)) {
        m_view.appendLog(candidateLine(stuNo, error));
        return false;
    }

    // The target folder is made before the photo is looked for.
    const FolderIndex::Found targetFolder = m_folders.resolve(picDir, subFolder);
    QString folderFailure;
    if (!targetFolder.exists && !makeFolders(m_folders, picDir, subFolder, &folderFailure))
        m_view.appendLog(
            candidateLine(stuNo, QStringLiteral("无法创建文件夹%1：%2").arg(targetFolder.path, folderFailure)));

    m_view.setProgress(QStringLiteral("正在导入考生照片") + stuPic);

    const FolderIndex::Found sourceFile = photoName.isEmpty()
        ? FolderIndex::Found{}
        : m_folders.resolve(sourceFolder, subFolder + QStringList{photoName});
    if (!sourceFile.exists || sourceFile.isDir) {
        m_view.appendLog(QStringLiteral("找不到考生") + stuNo + QStringLiteral("的照片——") + stuPic
                         + QStringLiteral("\r\n"));
        return false;
    }

    const FolderIndex::Found existing = m_folders.resolve(picDir, subFolder + QStringList{photoName});
    const QString targetFile = existing.exists ? existing.path : targetFolder.path + u'/' + photoName;
    QByteArray copiedBytes;
    bool copied = false;
    if (!existing.exists || overwrite) {
        if (copyIntoPlace(sourceFile.path, targetFile, &error, &copiedBytes)) {
            copied = true;
            if (!existing.exists)
                m_folders.added(targetFolder.path, photoName, false);
        } else {
            // Into a folder that could not be made the copy fails for
            // want of it; the reason is the folder's.
            if (!folderFailure.isEmpty())
                error = QStringLiteral("无法写入文件%1：%2").arg(targetFile, folderFailure);
            m_view.appendLog(candidateLine(stuNo, error));
            // Nothing lies there to make a mark of.
            if (!existing.exists)
                return false;
        }
    }

    storeMark(candidate, copied ? std::optional<QByteArray>(copiedBytes) : std::nullopt, targetFile);
    return copied;
}

void PhotoFolderImport::storeMark(const PhotoCandidate& candidate, const std::optional<QByteArray>& copiedBytes,
                                  const QString& targetFile)
{
    // The mark belongs to the photo that now lies in the program folder,
    // copied or kept. A copied photo's bytes are still at hand: its check
    // code is made from them rather than from the file read back.
    core::CEncrypt encrypt(m_constants);
    QString error;
    const std::optional<QString> mark = copiedBytes
        ? core::RegistrationPhotoMark::fromCheckCode(encrypt, core::checkCodeOfBytes(*copiedBytes), candidate.stuNo,
                                                     &error)
        : core::RegistrationPhotoMark::make(encrypt, targetFile, candidate.stuNo, &error);
    if (!mark) {
        m_view.appendLog(candidateLine(candidate.stuNo, error));
        return;
    }
    // Prepared once for the marks of a run.
    if (!m_storeMark)
        m_storeMark = m_db.prepare(QStringLiteral("UPDATE student SET PhotoMark=? WHERE rowid=?"));
    if (!m_storeMark || !m_storeMark->run({*mark, candidate.rowid}))
        m_view.appendLog(candidateLine(candidate.stuNo, m_db.lastError()));
}

} // namespace importer
