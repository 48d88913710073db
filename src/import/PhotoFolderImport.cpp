#include "import/PhotoFolderImport.h"

#include "core/db/Database.h"
#include "core/paths/FolderIndex.h"
#include "core/stamps/CEncrypt.h"
#include "core/stamps/FileCheckCode.h"
#include "core/stamps/RecordStamps.h"
#include "import/ImportValues.h"
#include "import/ImportView.h"
#include "platform/files/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <future>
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

// Copies overlap on this many threads, at most this many candidates ahead of
// the one whose log and mark are written.
constexpr int kCopyThreads = 3;
constexpr std::size_t kCandidatesAhead = 32;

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

enum class NewFile { Written, Failed, NameTaken };

// Writes bytes under a temporary name beside target, created exclusively,
// and renames it to target. On failure nothing is left under either name.
NewFile writeNewFile(const std::string& target, const QByteArray& bytes, std::string* reason)
{
    const std::string temporary = platform::files::temporaryBeside(target);
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        if (errno == EEXIST)
            return NewFile::NameTaken;
        *reason = std::strerror(errno);
        return NewFile::Failed;
    }
    const char* data = bytes.constData();
    auto left = std::size_t(bytes.size());
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t written = ::write(out, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            *reason = std::strerror(errno);
            ok = false;
            break;
        }
        data += written;
        left -= std::size_t(written);
    }
    // A delayed write error shows when the file is closed.
    if (::close(out) != 0 && ok) {
        *reason = std::strerror(errno);
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        *reason = std::strerror(errno);
        ok = false;
    }
    if (!ok)
        ::unlink(temporary.c_str());
    return ok ? NewFile::Written : NewFile::Failed;
}

// Whether one of the folders lies inside the other (or both are one): the
// photos read may then be the photos written.
bool foldersOverlap(const QString& sourceFolder, const QString& picDir)
{
    const auto clean = [](const QString& folder) {
        const QFileInfo info(folder);
        const QString canonical = info.canonicalFilePath();
        return (canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical) + u'/';
    };
    const QString source = clean(sourceFolder);
    const QString pic = clean(picDir);
    return source.startsWith(pic) || pic.startsWith(source);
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

bool copyToNewFile(const QString& source, const QString& target, QString* error, QByteArray* content)
{
    QByteArray bytes;
    QString failure;
    if (!readWhole(source, &bytes, &failure)) {
        *error = QStringLiteral("无法读取文件%1：%2").arg(source, failure);
        return false;
    }
    const std::string targetName = QFile::encodeName(QFileInfo(target).absoluteFilePath()).toStdString();
    std::string reason;
    NewFile written = writeNewFile(targetName, bytes, &reason);
    // A temporary file of that name is left from an earlier run: the
    // replacing write does not depend on it.
    if (written == NewFile::NameTaken)
        written = platform::files::writeReplacing(
                      targetName, std::string_view(bytes.constData(), std::size_t(bytes.size())), &reason)
            ? NewFile::Written
            : NewFile::Failed;
    if (written != NewFile::Written) {
        *error = QStringLiteral("无法写入文件%1：%2").arg(target, QString::fromLocal8Bit(reason.c_str()));
        return false;
    }
    if (content)
        *content = std::move(bytes);
    return true;
}

// One candidate's photo as importPhoto() sees it before the copy.
struct PhotoFolderImport::Planned {
    PhotoCandidate candidate;
    QString log;          // the lines logged before the progress prompt
    bool refused = false; // a name refused: the log, then nothing more
    QStringList subFolder;
    QString photoName;
    QString folderFailure; // why the target folder could not be made
    bool found = false;    // the source photo exists
    bool existing = false; // a photo lies at the target
    bool copy = false;
    QString sourceFile;
    QString targetFolder;
    QString targetFile;
    // Two candidates with one key write or read the same photo; empty
    // without a photo name.
    QString key;
};

// The outcome of one copy.
struct PhotoFolderImport::Copied {
    bool done = false;
    QString error;
    QString checkCode; // of the bytes copied
};

// The copies of a run, on their own threads (none: each copy runs at once
// on the calling thread).
class PhotoFolderImport::Copies {
public:
    explicit Copies(int threads)
        : m_threaded(threads > 0)
    {
        if (m_threaded)
            m_pool.setMaxThreadCount(threads);
    }
    ~Copies() { m_pool.waitForDone(); }

    std::future<Copied> start(const Planned& planned)
    {
        auto promise = std::make_shared<std::promise<Copied>>();
        std::future<Copied> copied = promise->get_future();
        auto work = [promise, source = planned.sourceFile, target = planned.targetFile, replace = planned.existing] {
            promise->set_value(copy(source, target, replace));
        };
        if (m_threaded)
            m_pool.start(std::move(work));
        else
            work();
        return copied;
    }

private:
    static Copied copy(const QString& source, const QString& target, bool replace)
    {
        Copied copied;
        QByteArray bytes;
        copied.done = replace ? copyIntoPlace(source, target, &copied.error, &bytes)
                              : copyToNewFile(source, target, &copied.error, &bytes);
        if (copied.done)
            copied.checkCode = core::checkCodeOfBytes(bytes);
        return copied;
    }

    bool m_threaded;
    QThreadPool m_pool;
};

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
    {
        // Each candidate is planned in order and its copy started; its log
        // and mark follow in order once the copy is done. A candidate whose
        // photo is one a copy under way writes or reads waits for it.
        const bool threaded = !foldersOverlap(*sourceFolder, m_tree.picDir());
        Copies copies(threaded ? std::min(kCopyThreads, QThread::idealThreadCount()) : 0);
        const std::size_t ahead = threaded ? kCandidatesAhead : 0;
        struct Pending {
            Planned planned;
            std::future<Copied> copied;
        };
        std::deque<Pending> pending;
        const auto finishFirst = [&] {
            Pending& first = pending.front();
            if (finish(first.planned, first.copied.valid() ? first.copied.get() : Copied{}))
                ++count;
            pending.pop_front();
        };
        for (const PhotoCandidate& candidate : found.value_or(QList<PhotoCandidate>())) {
            Planned planned = name(candidate);
            if (!planned.refused) {
                const QString& key = planned.key;
                if (!key.isEmpty() && std::any_of(pending.begin(), pending.end(), [&](const Pending& other) {
                        return other.planned.key == key;
                    }))
                    while (!pending.empty())
                        finishFirst();
                locate(planned, *sourceFolder, request.overwrite);
            }
            std::future<Copied> copied = planned.copy ? copies.start(planned) : std::future<Copied>();
            pending.push_back({std::move(planned), std::move(copied)});
            while (pending.size() > ahead)
                finishFirst();
        }
        while (!pending.empty())
            finishFirst();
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
    Planned planned = name(candidate);
    if (!planned.refused)
        locate(planned, sourceFolder, overwrite);
    return finish(planned, planned.copy ? Copies(0).start(planned).get() : Copied{});
}

PhotoFolderImport::Planned PhotoFolderImport::name(const PhotoCandidate& candidate)
{
    Planned planned;
    planned.candidate = candidate;
    QString error;
    if (!core::ProgramTree::splitSubFolder(candidate.stuPicDir, &planned.subFolder, &error)) {
        planned.log = candidateLine(candidate.stuNo, error);
        planned.refused = true;
        return planned;
    }
    // An empty name is logged as a missing photo.
    if (!candidate.stuPic.isEmpty()
        && !core::ProgramTree::storedComponent(candidate.stuPic, &planned.photoName, &error)) {
        planned.log = candidateLine(candidate.stuNo, error);
        planned.refused = true;
        return planned;
    }
    if (!planned.photoName.isEmpty())
        planned.key = (planned.subFolder.join(u'/') + u'/' + planned.photoName).toCaseFolded();
    return planned;
}

void PhotoFolderImport::locate(Planned& planned, const QString& sourceFolder, bool overwrite)
{
    const QString picDir = m_tree.picDir();
    const QStringList& subFolder = planned.subFolder;
    const QString& photoName = planned.photoName;

    // The target folder is made before the photo is looked for.
    const FolderIndex::Found targetFolder = m_folders.resolve(picDir, subFolder);
    planned.targetFolder = targetFolder.path;
    if (!targetFolder.exists && !makeFolders(m_folders, picDir, subFolder, &planned.folderFailure))
        planned.log =
            candidateLine(planned.candidate.stuNo,
                          QStringLiteral("无法创建文件夹%1：%2").arg(targetFolder.path, planned.folderFailure));

    const FolderIndex::Found sourceFile = photoName.isEmpty()
        ? FolderIndex::Found{}
        : m_folders.resolve(sourceFolder, subFolder + QStringList{photoName});
    planned.found = sourceFile.exists && !sourceFile.isDir;
    if (!planned.found)
        return;
    planned.sourceFile = sourceFile.path;

    const FolderIndex::Found existing = m_folders.resolve(picDir, subFolder + QStringList{photoName});
    planned.existing = existing.exists;
    planned.targetFile = existing.exists ? existing.path : targetFolder.path + u'/' + photoName;
    planned.copy = !existing.exists || overwrite;
}

bool PhotoFolderImport::finish(const Planned& planned, const Copied& copied)
{
    const QString& stuNo = planned.candidate.stuNo;
    const QString& stuPic = planned.candidate.stuPic;
    if (!planned.log.isEmpty())
        m_view.appendLog(planned.log);
    if (planned.refused)
        return false;

    m_view.setProgress(QStringLiteral("正在导入考生照片") + stuPic);

    if (!planned.found) {
        m_view.appendLog(QStringLiteral("找不到考生") + stuNo + QStringLiteral("的照片——") + stuPic
                         + QStringLiteral("\r\n"));
        return false;
    }

    if (planned.copy) {
        if (copied.done) {
            if (!planned.existing)
                m_folders.added(planned.targetFolder, planned.photoName, false);
        } else {
            // Into a folder that could not be made the copy fails for
            // want of it; the reason is the folder's.
            const QString error = planned.folderFailure.isEmpty()
                ? copied.error
                : QStringLiteral("无法写入文件%1：%2").arg(planned.targetFile, planned.folderFailure);
            m_view.appendLog(candidateLine(stuNo, error));
            // Nothing lies there to make a mark of.
            if (!planned.existing)
                return false;
        }
    }

    storeMark(planned.candidate, copied.done ? std::optional<QString>(copied.checkCode) : std::nullopt,
              planned.targetFile);
    return copied.done;
}

void PhotoFolderImport::storeMark(const PhotoCandidate& candidate, const std::optional<QString>& copiedCheckCode,
                                  const QString& targetFile)
{
    // The mark belongs to the photo that now lies in the program folder,
    // copied or kept. A copied photo's check code was made from the bytes
    // copied rather than from the file read back.
    core::CEncrypt encrypt(m_constants);
    QString error;
    const std::optional<QString> mark = copiedCheckCode
        ? core::RegistrationPhotoMark::fromCheckCode(encrypt, *copiedCheckCode, candidate.stuNo, &error)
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
