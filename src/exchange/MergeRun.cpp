#include "exchange/MergeRun.h"

#include "core/busy/BusyRun.h"
#include "core/context/ProgramContext.h"
#include "core/db/Database.h"
#include "core/text/Blanks.h"
#include "exchange/MergeFinish.h"
#include "exchange/MergeJournal.h"
#include "exchange/PackageColumns.h"
#include "exchange/PackageFiles.h"
#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace exchange {

namespace {

using core::ProgramTree;

const QString kTitle = QStringLiteral("Tolvarin");
const QString kImportError = QStringLiteral("数据导入错误！");
const QStringList kPackageMembers = {QStringLiteral("outdb.dat"), QStringLiteral("paizhao"), QStringLiteral("pic"),
                                     QStringLiteral("cardpic")};
// The package reader's copy of the package database, beside it: no package
// copy is named so (its ".dat" became ".rar").
const QString kPackageCopy = QStringLiteral("outdb-copy.dat");
// Lines of passed-over rows shown in the closing box; the rest are counted.
constexpr int kShownSkipped = 15;

// A regular file that begins as every SQLite database does.
bool isDatabaseFile(const QString& path)
{
    static const QByteArray kHeader("SQLite format 3", 16);
    QFile file(path);
    return isPlainFile(path) && file.open(QIODevice::ReadOnly) && file.read(kHeader.size()) == kHeader;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A name from the package that becomes part of a path; blank means none.
bool storedName(const QVariant& value, QString* name)
{
    QString unsafe;
    return ProgramTree::storedComponent(value.toString(), name, &unsafe);
}

bool isBlank(const QVariant& value)
{
    return core::trimBlanks(value.toString()).isEmpty();
}

QString updateStatement(const QString& table, const QStringList& columns, const QString& key)
{
    QStringList sets;
    for (const QString& column : columns)
        sets.append(QStringLiteral("[%1]=?").arg(column));
    return QStringLiteral("UPDATE [%1] SET %2 WHERE [%3]=?").arg(table, sets.join(u','), key);
}

bool runStatement(core::db::Statement& statement, const QVariantList& values)
{
    return statement.bindAll(values) && statement.step() == core::db::Statement::Step::Done && statement.reset();
}

bool flushPhotos(const QStringList& files, QString* error)
{
    std::vector<std::string> paths;
    paths.reserve(std::size_t(files.size()));
    for (const QString& file : files)
        paths.push_back(QFile::encodeName(file).toStdString());
    std::string reason;
    if (platform::files::syncFiles(paths, &reason))
        return true;
    *error = QStringLiteral("照片无法写入磁盘：%1").arg(QString::fromStdString(reason));
    return false;
}

} // namespace

MergeRun::MergeRun(core::ProgramContext& context, MergeView& view)
    : m_context(context)
    , m_view(view)
    , m_photoFlush(flushPhotos)
{
}

core::db::Database& MergeRun::local()
{
    return *m_context.database;
}

// Held until the run has ended: the box comes after the busy window and the
// work folder are gone, never over them.
bool MergeRun::fail(const QString& text)
{
    m_failures.append(text);
    return false;
}

bool MergeRun::run(const QString& packagePath, bool overwrite)
{
    if (packagePath.isEmpty())
        return false;
    core::BusyRun longRun(QStringLiteral("数据合并"));
    if (!longRun.claimed()) {
        m_view.showNotice(kTitle, core::BusyRun::refusalText());
        return false;
    }
    if (!m_view.ask(kTitle, QStringLiteral("您确定要导入考生数据包吗？")))
        return false;
    m_importedCount = 0;
    m_skipped.clear();
    m_failures.clear();
    m_view.showBusy();
    const bool done = chain(core::trimBlanks(packagePath), overwrite);
    m_view.closeBusy();
    for (const QString& failure : std::as_const(m_failures))
        m_view.showFailure(kTitle, failure);
    if (done)
        m_view.showNotice(kTitle, closingText());
    return done;
}

QString MergeRun::closingText() const
{
    QString text =
        QStringLiteral("考生数据导入完毕！共导入") + QString::number(m_importedCount) + QStringLiteral("人。");
    if (!m_skipped.isEmpty()) {
        text += QStringLiteral("\n以下%1项数据未导入：").arg(m_skipped.size());
        for (qsizetype i = 0; i < m_skipped.size() && i < kShownSkipped; ++i)
            text += u'\n' + m_skipped.at(i);
        if (m_skipped.size() > kShownSkipped)
            text += QStringLiteral("\n……");
    }
    return text;
}

bool MergeRun::chain(const QString& packagePath, bool overwrite)
{
    QString source; // the package as read: where it was chosen, or set aside
    QString copy;   // its copy in the work folder
    m_stoppedAfterCommit = false;
    const bool done = prepareTempFolder(packagePath, &source) && copyPackageToTemp(packagePath, source, &copy)
        && extractPackage(copy) && mergePackageData(overwrite) && mergePackageFiles();
    if (m_stoppedAfterCommit || source.isEmpty())
        return done;
    // Whatever the end, nothing of the package stays behind: neither the
    // unpacked package nor the photos that were not taken over. The record
    // of a commit that failed is dropped first; while a record stays (the
    // database could not tell whether its merge committed) the work folder
    // stays with it. A folder that cannot be emptied now is emptied by the
    // next run's first step.
    finishInterruptedMerge(m_context);
    QString failed;
    clearWorkFolder(m_context.tree, &failed);
    if (source != packagePath)
        QFile::remove(source);
    return done;
}

// A package chosen inside the work folder would go with it: it is moved
// beside the folder first and taken from there.
bool MergeRun::prepareTempFolder(const QString& packagePath, QString* source)
{
    // The photos of a merge cut short after its commit are still in the
    // work folder: they are put in place before it is emptied.
    const MergeFinish earlier = finishInterruptedMerge(m_context);
    if (MergeJournal(m_context.tree).exists())
        return fail(kImportError + earlier.error);
    const QString tmp = QFileInfo(m_context.tree.tmpDir()).canonicalFilePath();
    const QString package = QFileInfo(packagePath).canonicalFilePath();
    QString from = packagePath;
    if (!tmp.isEmpty() && !package.isEmpty() && package.startsWith(tmp + u'/')) {
        const QString aside = m_context.tree.root() + QStringLiteral("/.merge-package");
        QFile::remove(aside);
        if (std::rename(QFile::encodeName(package).constData(), QFile::encodeName(aside).constData()) != 0)
            return fail(kImportError + systemError());
        from = aside;
    }
    *source = from;
    QString error;
    if (!clearWorkFolder(m_context.tree, &error))
        return fail(kImportError + error);
    return true;
}

bool MergeRun::copyPackageToTemp(const QString& packagePath, const QString& source, QString* copy)
{
    if (packagePath.isEmpty() || !QFileInfo(source).isFile())
        return fail(QStringLiteral("找不到考生数据包，请检查指定路径是否正确"));
    QString name = QFileInfo(packagePath).fileName();
    name.replace(QStringLiteral(".dat"), QStringLiteral(".rar"), Qt::CaseInsensitive);
    // The copy must not take the name of a member it is unpacked beside.
    if (kPackageMembers.contains(name))
        name.prepend(u'_');
    *copy = m_context.tree.tmpDir() + u'/' + name;
    // A second name of the same file costs nothing; a copy where that fails.
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(*copy).constData()) == 0)
        return true;
    QFile file(source);
    if (!file.copy(*copy))
        return fail(kImportError + file.errorString());
    return true;
}

bool MergeRun::extractPackage(const QString& copy)
{
    const QString tmp = m_context.tree.tmpDir();
    QString error;
    const auto result = platform::archive::extractArchive(copy, tmp, kPackageMembers, m_extractLimits, &error);
    if (result == platform::archive::ExtractResult::Refused)
        return fail(QStringLiteral("文件解压缩失败！ ") + error);
    // Only the file's first bytes are looked at here: the file itself is
    // read by the package reader alone.
    if (result != platform::archive::ExtractResult::Done || !isDatabaseFile(tmp + QStringLiteral("/outdb.dat")))
        return fail(QStringLiteral("找不到考生数据库！"));
    if (!isPlainFolder(tmp + QStringLiteral("/paizhao")))
        return fail(QStringLiteral("找不到考生照片文件夹！"));
    return true;
}

bool MergeRun::mergePackageData(bool overwrite)
{
    QString message;
    const QString tmp = m_context.tree.tmpDir();
    auto package = PackageDatabase::read(m_context.tree.packageReader(), tmp + QStringLiteral("/outdb.dat"),
                                         tmp + u'/' + kPackageCopy, m_packageLimits, &message);
    if (!package)
        return fail(message);
    // The questions come first: none is asked inside the transaction.
    Plan plan;
    if (!planSite(*package, &plan, &message) || !planSessions(*package, &plan, &message)) {
        if (!message.isEmpty())
            fail(message);
        return false;
    }
    core::db::Transaction transaction(local());
    if (!transaction.active())
        return fail(kImportError + local().lastError());
    TakenOver merged;
    if (!writeSiteAndSessions(plan, &message) || !mergeCandidates(*package, overwrite, &merged, &message)
        || !mergePhotos(*package, &merged, &message) || !mergeLog(*package, merged, &message))
        return fail(message);
    // The photo moves are on the disk before the commit, beside a token that
    // only the commit puts into the database: a run cut short after the
    // commit is finished from the record, and the record of a commit that
    // never happened is dropped. The photos the moves take are on the disk
    // too, so that a power cut leaves the record whole files to move.
    const MergeJournal::Entry journal{MergeJournal::newToken(), overwrite, photoMoves(merged)};
    if (!m_photoFlush(photosToPlace(m_context.tree, journal), &message))
        return fail(kImportError + message);
    if (!MergeJournal::markCommit(local(), journal.token, &message)
        || !MergeJournal(m_context.tree).write(journal, &message))
        return fail(kImportError + message);
    if (!transaction.commit())
        return fail(kImportError + local().lastError());
    m_stoppedAfterCommit = m_stopAfterCommit && m_stopAfterCommit();
    return !m_stoppedAfterCommit;
}

// The exam computer: a known one asks whether to go on.
bool MergeRun::planSite(PackageDatabase& package, Plan* plan, QString* message)
{
    if (!package.forEachRow(
            QStringLiteral("SELECT examunit_no, examunit_name, examunit_computer_no FROM unit ORDER BY rowid LIMIT 1"),
            [plan](const QVariantList& row) {
                plan->site = row;
                return false;
            },
            message))
        return false;
    if (plan->site.isEmpty()) {
        *message = QStringLiteral("数据导入错误，找不到考点信息！");
        return false;
    }
    const auto known =
        local().query(QStringLiteral("SELECT 1 FROM unit WHERE examunit_no=? AND examunit_computer_no=? LIMIT 1"),
                      {plan->site.at(0), plan->site.at(2)});
    if (!known) {
        *message = kImportError + local().lastError();
        return false;
    }
    plan->newSite = known->isEmpty();
    if (plan->newSite)
        return true;
    message->clear();
    return m_view.ask(QStringLiteral("Canddatora"),
                      plan->site.at(0).toString() + QStringLiteral("号考点的数据已经存在,是否继续导入?"));
}

// Sessions: a new one is added, a known one asks whether its local
// candidates give way to the package's.
bool MergeRun::planSessions(PackageDatabase& package, Plan* plan, QString* message)
{
    QSet<QString> seen;
    bool localFailed = false;
    const bool read = package.forEachRow(
        QStringLiteral("SELECT %1 FROM class ORDER BY cls_no").arg(columnList(kPackageClassColumns.mid(0, 3))),
        [&](const QVariantList& row) {
            const QString clsNo = row.at(0).toString();
            QString folder;
            if (!storedName(row.at(0), &folder)) {
                skip(QStringLiteral("场次“%1”：名称不能用作文件夹").arg(clsNo));
                return true;
            }
            if (seen.contains(clsNo)) {
                skip(QStringLiteral("场次“%1”：数据包中重复").arg(clsNo));
                return true;
            }
            seen.insert(clsNo);
            const auto present = local().query(QStringLiteral("SELECT 1 FROM class WHERE cls_no=? LIMIT 1"), {clsNo});
            if (!present) {
                localFailed = true;
                return false;
            }
            if (present->isEmpty())
                plan->newSessions.append(row);
            else if (m_view.ask(kTitle, clsNo + QStringLiteral("号场次已经存在,是否继续导入？")))
                plan->clearedSessions.append(clsNo);
            return true;
        },
        message);
    if (read && localFailed)
        *message = kImportError + local().lastError();
    return read && !localFailed;
}

bool MergeRun::writeSiteAndSessions(const Plan& plan, QString* message)
{
    bool written = !plan.newSite
        || local().exec(
            QStringLiteral("INSERT INTO unit(examunit_no, examunit_name, examunit_computer_no) VALUES(?,?,?)"),
            plan.site);
    for (qsizetype i = 0; written && i < plan.newSessions.size(); ++i)
        written = local().exec(insertStatement(QStringLiteral("class"), kPackageClassColumns.mid(0, 3)),
                               plan.newSessions.at(i));
    // The session's local candidates go with their photo and log rows; the
    // session row and the photo files stay.
    for (qsizetype i = 0; written && i < plan.clearedSessions.size(); ++i) {
        const QVariantList session{plan.clearedSessions.at(i)};
        for (const QString& table : {QStringLiteral("photo"), QStringLiteral("status")}) {
            written = written
                && local().exec(
                    QStringLiteral("DELETE FROM [%1] WHERE stu_no IN (SELECT stu_no FROM student WHERE cls_no=?)")
                        .arg(table),
                    session);
        }
        written = written && local().exec(QStringLiteral("DELETE FROM student WHERE cls_no=?"), session);
    }
    if (!written)
        *message = kImportError + local().lastError();
    return written;
}

// Candidates: added, or written over when the overwrite option is set.
bool MergeRun::mergeCandidates(PackageDatabase& package, bool overwrite, TakenOver* taken, QString* message)
{
    const QStringList& columns = kPackageStudentColumns;
    const int stuNo = int(columns.indexOf(QStringLiteral("stu_no")));
    const int clsNo = int(columns.indexOf(QStringLiteral("cls_no")));
    const int stuPic = int(columns.indexOf(QStringLiteral("stu_pic")));
    const int stuPicDir = int(columns.indexOf(QStringLiteral("stu_picdir")));
    const int stuIdNo = int(columns.indexOf(QStringLiteral("stu_id_no")));
    auto insertStudent = local().prepare(insertStatement(QStringLiteral("student"), columns));
    auto updateStudent = local().prepare(updateStatement(QStringLiteral("student"), columns, QStringLiteral("stu_no")));
    bool localFailed = !insertStudent || !updateStudent;
    const bool read = !localFailed
        && package.forEachRow(
            QStringLiteral("SELECT %1 FROM student ORDER BY stu_no").arg(columnList(columns)),
            [&](const QVariantList& row) {
                const QString number = row.at(stuNo).toString();
                QString session;
                QString file;
                QStringList folders;
                QString unsafe;
                if (number.isEmpty() || taken->candidates.contains(number)) {
                    skip(QStringLiteral("考生“%1”：准考证号为空或重复").arg(number));
                    return true;
                }
                if (!storedName(row.at(clsNo), &session)
                    || !ProgramTree::splitSubFolder(row.at(stuPicDir).toString(), &folders, &unsafe)
                    || (!isBlank(row.at(stuPic)) && !storedName(row.at(stuPic), &file))) {
                    skip(QStringLiteral("考生%1：场次或照片名称不能用作文件名").arg(number));
                    return true;
                }
                taken->candidates.insert(number,
                                         {row.at(clsNo).toString(), row.at(stuPicDir).toString(),
                                          row.at(stuPic).toString(), row.at(stuIdNo).toString()});
                const auto present =
                    local().query(QStringLiteral("SELECT 1 FROM student WHERE stu_no=? LIMIT 1"), {number});
                if (!present)
                    localFailed = true;
                else if (present->isEmpty())
                    localFailed = !runStatement(*insertStudent, row);
                else if (overwrite)
                    localFailed = !runStatement(*updateStudent, row + QVariantList{number})
                        || !local().exec(QStringLiteral("DELETE FROM photo WHERE stu_no=?"), {number})
                        || !local().exec(QStringLiteral("DELETE FROM status WHERE stu_no=?"), {number});
                else
                    return true;
                m_importedCount += localFailed ? 0 : 1;
                return !localFailed;
            },
            message);
    if (localFailed)
        *message = kImportError + local().lastError();
    return read && !localFailed;
}

// Photo records, in the order they were made; a repeated merge finds them
// there already.
bool MergeRun::mergePhotos(PackageDatabase& package, TakenOver* taken, QString* message)
{
    auto insertPhoto = local().prepare(insertStatement(QStringLiteral("photo"), kPackagePhotoColumns));
    bool localFailed = !insertPhoto;
    const bool read = !localFailed
        && package.forEachRow(
            QStringLiteral("SELECT %1 FROM photo ORDER BY photo_id").arg(columnList(kPackagePhotoColumns)),
            [&](const QVariantList& row) {
                const QString number = row.at(0).toString();
                QString file;
                if (!taken->candidates.contains(number)) {
                    skip(QStringLiteral("考生%1的照片记录：数据包中没有该考生").arg(number));
                    return true;
                }
                if (!storedName(row.at(2), &file)) {
                    skip(QStringLiteral("考生%1的照片记录：照片名称不能用作文件名").arg(number));
                    return true;
                }
                const auto present = local().query(
                    QStringLiteral("SELECT 1 FROM photo WHERE stu_no=? AND photo_name=? LIMIT 1"), {number, row.at(2)});
                localFailed = !present || (present->isEmpty() && !runStatement(*insertPhoto, row));
                taken->photos.append({number, row.at(2).toString()});
                return !localFailed;
            },
            message);
    if (localFailed)
        *message = kImportError + local().lastError();
    return read && !localFailed;
}

// The verdict log, the same way.
bool MergeRun::mergeLog(PackageDatabase& package, const TakenOver& taken, QString* message)
{
    auto insertLog = local().prepare(insertStatement(QStringLiteral("status"), kPackageStatusColumns));
    bool localFailed = !insertLog;
    const bool read = !localFailed
        && package.forEachRow(
            QStringLiteral("SELECT %1 FROM status ORDER BY sta_id").arg(columnList(kPackageStatusColumns)),
            [&](const QVariantList& row) {
                const QString number = row.at(0).toString();
                if (!taken.candidates.contains(number)) {
                    skip(QStringLiteral("考生%1的认证记录：数据包中没有该考生").arg(number));
                    return true;
                }
                const auto present = local().query(
                    QStringLiteral("SELECT 1 FROM status WHERE stu_no=? AND sta_modi_time IS ? AND stu_status IS ? "
                                   "AND stu_laststatus IS ? AND users_no IS ? LIMIT 1"),
                    {number, row.at(5), row.at(1), row.at(2), row.at(3)});
                localFailed = !present || (present->isEmpty() && !runStatement(*insertLog, row));
                return !localFailed;
            },
            message);
    if (localFailed)
        *message = kImportError + local().lastError();
    return read && !localFailed;
}

// What the file step moves: each candidate's registration and ID-card photo
// and each on-site photo taken over. A candidate whose ID number cannot name
// a file is reported here, before the commit.
QList<PhotoMove> MergeRun::photoMoves(const TakenOver& taken)
{
    QList<PhotoMove> moves;
    for (auto it = taken.candidates.cbegin(); it != taken.candidates.cend(); ++it) {
        const Candidate& candidate = it.value();
        if (!isBlank(candidate.stuPic))
            moves.append({PhotoMove::Kind::Registration, candidate.stuPicDir, candidate.stuPic});
        if (isBlank(candidate.stuIdNo))
            continue;
        const PhotoMove card{PhotoMove::Kind::Card, {}, candidate.stuIdNo};
        PhotoMove::Place place;
        if (card.place(m_context.tree, &place))
            moves.append(card);
        else
            skip(QStringLiteral("考生%1的身份证照片：身份证号不能用作文件名").arg(it.key()));
    }
    for (const auto& [number, photoName] : taken.photos)
        moves.append({PhotoMove::Kind::Onsite, taken.candidates.value(number).clsNo, photoName});
    return moves;
}

// The moves recorded before the commit, made as a later start would make
// them; a failure keeps the record and the photos for the next start or
// merge.
bool MergeRun::mergePackageFiles()
{
    const MergeFinish finished = finishInterruptedMerge(m_context);
    m_skipped += finished.skipped;
    if (!finished.error.isEmpty())
        return fail(kImportError + finished.error);
    return true;
}

} // namespace exchange
