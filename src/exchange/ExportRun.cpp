/*
 * Builds the export package for the chosen sessions: a zip holding a package database filled from
 * the main database, the sessions' on-site photo folders, and the candidates' registration and
 * card photos. run chains the steps, and each failure stops the chain: stamp checks, preparing the
 * work folder with a copy of the template, filling the package database in one transaction,
 * listing the archive entries, writing them to a .part file, and checking that file and renaming
 * it over the package. Failure texts are collected in m_failures and shown only after the busy
 * window is closed. Photo stamp checks wait in m_findings, indexed by cleaned path in
 * m_photoChecks, until the photo's bytes are read for the archive or, failing that, until
 * reportStampFindings reads the file.
 */
#include "exchange/ExportRun.h"

#include "exchange/PackageColumns.h"

#include "core/busy/BusyRun.h"
#include "core/context/ProgramContext.h"
#include "core/db/Database.h"
#include "core/schema/SchemaUpgrade.h"
#include "core/stamps/FileCheckCode.h"
#include "core/stamps/RecordStamps.h"
#include "exchange/MergeFinish.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/ZipWriter.h"
#include "platform/files/SaveFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace exchange {

namespace {

using Notice = ExportView::Notice;

// The package database step moves the bar four times, once after each of the class, student, photo
// and status copies.
constexpr int kProgressSteps = 4;

// The package database's four steps of the progress bar: whatever happens,
// the bar has moved all of them when the step ends.
class ProgressSteps {
public:
    explicit ProgressSteps(ExportView& view)
        : m_view(view)
    {
    }
    // Moves the bar for the steps not reached. A fill that fails after the first advance gets
    // three more here, so the bar always ends four steps on.
    ~ProgressSteps()
    {
        while (m_done < kProgressSteps)
            advance();
    }
    ProgressSteps(const ProgressSteps&) = delete;
    ProgressSteps& operator=(const ProgressSteps&) = delete;

    void advance()
    {
        m_view.advanceProgress();
        ++m_done;
    }

private:
    ExportView& m_view;
    int m_done = 0;
};

const QStringList& kStudentColumns = kPackageStudentColumns;
const QStringList& kClassColumns = kPackageClassColumns;
const QStringList& kPhotoColumns = kPackagePhotoColumns;
const QStringList& kStatusColumns = kPackageStatusColumns;

// Appends rows read from the main database to a package table, each row's
// values followed by extra. False with *error on the first failure.
bool appendRows(core::db::Database& package, const QString& table, const QStringList& columns,
                const core::db::Rows& rows, const QVariantList& extra, const QStringList& extraColumns, QString* error)
{
    // One prepared statement serves every row; the reset after each step readies it for the next
    // binding.
    auto insert = package.prepare(insertStatement(table, columns + extraColumns));
    if (!insert) {
        *error = package.lastError();
        return false;
    }
    for (const QVariantList& row : rows.values) {
        // Each row is bound with extra appended, matching columns plus extraColumns. A student row
        // thus ends with the exam number and the area number.
        if (!insert->bindAll(row + extra) || insert->step() != core::db::Statement::Step::Done || !insert->reset()) {
            *error = package.lastError();
            return false;
        }
    }
    return true;
}

bool isPhotoFile(const QString& name)
{
    return name.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive)
        || name.endsWith(QStringLiteral(".jpeg"), Qt::CaseInsensitive);
}

core::StoredText stored(const QVariant& value)
{
    // A NULL column gives a default StoredText rather than one built from an empty string.
    return value.isNull() ? core::StoredText() : core::StoredText(value.toString());
}

QString photoMissingText(const QString& stuNo)
{
    return QStringLiteral("找不到考生") + stuNo + QStringLiteral("的拍照照片");
}

} // namespace

ExportRun::ExportRun(core::ProgramContext& context, ExportView& view)
    : m_context(context)
    , m_view(view)
{
}

ExportRun::~ExportRun() = default;

QString ExportRun::busyPrompt()
{
    return QStringLiteral("正在生成上报数据...");
}

QString ExportRun::publishedText(const QString& packageFile)
{
    return QStringLiteral("数据包已生成：") + QDir::toNativeSeparators(packageFile);
}

QString ExportRun::folderNotOpenedText(const QString& folder)
{
    return QStringLiteral("无法打开数据包所在的文件夹，请手动打开：\n") + QDir::toNativeSeparators(folder);
}

QString ExportRun::packageName() const
{
    return m_examUnitNo + u'-' + m_examUnitComputerNo + QStringLiteral(".dat");
}

QString ExportRun::packageFile() const
{
    return m_context.tree.outputDir() + u'/' + packageName();
}

QString ExportRun::partialFile() const
{
    return packageFile() + QStringLiteral(".part");
}

// Held until the run has ended: the box comes after the busy window and the
// work folder are gone, never over them.
bool ExportRun::fail(const QString& text)
{
    m_failures.append(text);
    return false;
}

bool ExportRun::run(const QStringList& sessions)
{
    // The refusals up to and including the confirmation return before the busy window opens, so
    // nothing needs closing.
    if (sessions.isEmpty()) {
        m_view.showMessage(QStringLiteral("请选择要生成的场次"), Notice::Information);
        return false;
    }
    core::BusyRun longRun(QStringLiteral("数据导出"));
    if (!longRun.claimed()) {
        m_view.showMessage(core::BusyRun::refusalText(), Notice::Information);
        return false;
    }
    if (!m_view.confirm(QStringLiteral("您确定要生成所选场次的考生数据吗？")))
        return false;

    m_sessions = sessions;
    m_failures.clear();
    m_workFolderUsed = false;
    m_view.showBusy(busyPrompt());
    // The short-circuit order matters: each step relies on the state the previous one left, such
    // as the entries copyPackagePhotos lists for compressPackage.
    const bool done = checkStamps() && prepareExportFolder() && fillPackageDatabase() && copyPackagePhotos()
        && compressPackage() && publishPackage();
    // Runs even after a failure, so photos whose check never reached the archive are checked from
    // the disk and every finding is logged.
    reportStampFindings();
    // Whatever the end, the package database goes from the work folder; one
    // that cannot be emptied now is emptied at the next start, export or merge.
    if (m_workFolderUsed) {
        QString ignored;
        clearWorkFolder(m_context.tree, &ignored);
    }
    m_view.closeBusy();
    for (const QString& failure : std::as_const(m_failures))
        m_view.showMessage(failure, Notice::Critical);
    if (!done) {
        m_view.showMessage(QStringLiteral("上报数据生成未完成！"), Notice::Warning);
        return false;
    }
    m_view.appendLog(publishedText(packageFile()));
    m_view.showMessage(QStringLiteral("数据上报生成成功！"), Notice::Information);
    const QString folder = m_context.tree.outputDir();
    if (!m_view.openFolder(folder))
        m_view.showMessage(folderNotOpenedText(folder), Notice::Warning);
    return true;
}

bool ExportRun::checkStamps()
{
    m_findings.clear();
    m_photoChecks.clear();
    QString error;
    const auto constants = core::StampConstants::fromSettings(m_context.settings, &error);
    if (!constants)
        return fail(error);
    // Kept as a member because writeEntry and reportStampFindings resolve photo checks after this
    // step has returned.
    m_encrypt = std::make_unique<core::CEncrypt>(*constants);
    core::db::Database& db = *m_context.database;
    for (const QString& session : m_sessions) {
        if (!checkSessionPhotos(db, session) || !checkSessionLog(db, *m_encrypt, session))
            return false;
    }
    return true;
}

bool ExportRun::checkSessionPhotos(core::db::Database& db, const QString& session)
{
    // Ordered by candidate and then by photo id, so findings are logged in the same order the
    // package lists the rows.
    const auto photos =
        db.query(QStringLiteral("SELECT p.stu_no, p.photo_name, p.stamp1, p.stamp2 FROM photo p JOIN student s "
                                "ON s.stu_no=p.stu_no WHERE s.cls_no=? ORDER BY s.rowid, p.photo_id"),
                 {session});
    if (!photos)
        return fail(db.lastError());
    for (const QVariantList& row : photos->values) {
        const QString stuNo = row.at(0).toString();
        const core::SafePath path = m_context.tree.onsitePhoto(session, row.at(1).toString());
        // A photo whose path fails the tree's checks, or is not a regular file, is reported
        // missing at once and gets no deferred check.
        if (!path.ok() || !QFileInfo(path.path).isFile()) {
            m_findings.append({photoMissingText(stuNo), {}, {}, {}, {}});
            continue;
        }
        // Checked from the bytes the archive reads, or by reportStampFindings.
        const QString cleaned = QDir::cleanPath(path.path);
        // The index is taken before the append, so it is the new finding's position. Two findings
        // for the same cleaned path share one read of the file.
        m_photoChecks[cleaned].append(m_findings.size());
        m_findings.append({{}, stuNo, cleaned, stored(row.at(2)), stored(row.at(3))});
    }
    return true;
}

bool ExportRun::checkSessionLog(core::db::Database& db, core::CEncrypt& encrypt, const QString& session)
{
    const auto log =
        db.query(QStringLiteral("SELECT t.stu_no, t.stu_status, t.stamp1, t.stamp2 FROM status t JOIN student s "
                                "ON s.stu_no=t.stu_no WHERE s.cls_no=? ORDER BY s.rowid, t.sta_id"),
                 {session});
    if (!log)
        return fail(db.lastError());
    for (const QVariantList& row : log->values) {
        const QString stuNo = row.at(0).toString();
        QString error;
        // A stamp1 that is no number cannot confirm its row: a warning line, never a stop.
        const auto check = core::StatusStamp::check(encrypt, stuNo, row.at(1).toString(), stored(row.at(2)),
                                                    stored(row.at(3)), core::MissingStamp::Passes, &error);
        // A check that cannot be made at all stops the export, unlike a changed stamp, which only
        // adds a log line.
        if (!check)
            return fail(error);
        if (*check == core::StampCheck::Changed)
            m_findings.append(
                {QStringLiteral("考生") + stuNo + QStringLiteral("身份认证状态发生变化"), {}, {}, {}, {}});
    }
    return true;
}

void ExportRun::resolvePhotoCheck(StampFinding& finding, const std::optional<QString>& checkCode)
{
    // Clearing the path marks the finding as resolved, so reportStampFindings does not read the
    // file again.
    finding.photoPath.clear();
    const auto check = checkCode ? core::PhotoStamp::checkCode(*m_encrypt, *checkCode, finding.stuNo, finding.stamp1,
                                                               finding.stamp2, core::MissingStamp::Passes)
                                 : std::nullopt;
    // No check code, or no verdict from checkCode, is reported as a missing photo. An unchanged
    // photo leaves line empty and logs nothing.
    if (!check)
        finding.line = photoMissingText(finding.stuNo);
    else if (*check == core::StampCheck::Changed)
        finding.line = QStringLiteral("考生") + finding.stuNo + QStringLiteral("的拍照照片已发生变化");
}

void ExportRun::reportStampFindings()
{
    for (StampFinding& finding : m_findings) {
        // A finding that still holds a path was never written to the archive, for instance because
        // the run stopped earlier; it is checked from the file as it is now.
        if (!finding.photoPath.isEmpty())
            resolvePhotoCheck(finding, core::FileCheckCode(finding.photoPath));
        if (!finding.line.isEmpty())
            m_view.appendLog(finding.line);
    }
    m_findings.clear();
    m_photoChecks.clear();
}

bool ExportRun::prepareExportFolder()
{
    const QString tmp = m_context.tree.tmpDir();
    // Set before anything is touched, so that run empties the work folder even when this step
    // fails.
    m_workFolderUsed = true;
    // A merge cut short after its commit still has its photos in the work
    // folder: they are put in place before it is emptied.
    finishInterruptedMerge(m_context);
    QString error;
    // The folder is emptied before the copy, because copying the template does not overwrite an
    // existing outdb.dat.
    if (!clearWorkFolder(m_context.tree, &error))
        return fail(QStringLiteral("数据生成错误！") + error);
    const QString templateFile = m_context.tree.packageTemplate();
    if (!QFileInfo(templateFile).isFile())
        return fail(QStringLiteral("找不到数据模版文件！"));
    const QString target = tmp + QStringLiteral("/outdb.dat");
    QFile source(templateFile);
    if (!source.copy(target))
        return fail(QStringLiteral("数据生成错误！") + source.errorString());
    // Owner read-write; group and others read-only.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

bool ExportRun::fillFailure(const QString& text)
{
    return fail(QStringLiteral("数据生成错误！") + text);
}

bool ExportRun::fillPackageDatabase()
{
    ProgressSteps progress(m_view);
    core::db::Database& db = *m_context.database;
    QString error;
    auto package = core::db::Database::open(m_context.tree.tmpDir() + QStringLiteral("/outdb.dat"), QString(), &error);
    if (!package)
        return fillFailure(error);
    // The schema is brought up to date before the transaction opens and before any rows are
    // written.
    core::schema::upgradePackageDatabase(*package);

    QString examNo;
    QString areaNo;
    core::db::Rows unit;
    // Read outside the package transaction, so a failure here stops before any row is written.
    if (!readSiteRecord(db, &examNo, &areaNo, &unit))
        return false;

    // Every table is filled in this one transaction, and each early return below leaves it
    // uncommitted.
    core::db::Transaction transaction(*package);
    if (!transaction.active())
        return fillFailure(package->lastError());
    if (!appendRows(
            *package, QStringLiteral("unit"),
            {QStringLiteral("examunit_no"), QStringLiteral("examunit_name"), QStringLiteral("examunit_computer_no")},
            unit, {}, {}, &error))
        return fillFailure(error);

    if (!copySessionRows(db, *package,
                         QStringLiteral("SELECT %1 FROM class WHERE cls_no=?").arg(columnList(kClassColumns)),
                         QStringLiteral("class"), kClassColumns, {}, {}))
        return false;
    // Class rows for all sessions are copied before any student row, since each copy loops over
    // every session in turn.
    progress.advance();
    if (!copySessionRows(
            db, *package,
            QStringLiteral("SELECT %1 FROM student WHERE cls_no=? ORDER BY rowid").arg(columnList(kStudentColumns)),
            QStringLiteral("student"), kStudentColumns, {examNo, areaNo},
            {QStringLiteral("exm_no"), QStringLiteral("exmareano")}))
        return false;
    progress.advance();
    // A candidate's rows in the order they were made, so its latest photo
    // stays the latest wherever the package is merged.
    if (!copySessionRows(db, *package,
                         QStringLiteral("SELECT %1 FROM photo p JOIN student s ON s.stu_no=p.stu_no "
                                        "WHERE s.cls_no=? ORDER BY s.rowid, p.photo_id")
                             .arg(columnList(kPhotoColumns, QStringLiteral("p"))),
                         QStringLiteral("photo"), kPhotoColumns, {examNo}, {QStringLiteral("exm_no")}))
        return false;
    progress.advance();
    if (!copySessionRows(db, *package,
                         QStringLiteral("SELECT %1 FROM status t JOIN student s ON s.stu_no=t.stu_no "
                                        "WHERE s.cls_no=? ORDER BY s.rowid, t.sta_id")
                             .arg(columnList(kStatusColumns, QStringLiteral("t"))),
                         QStringLiteral("status"), kStatusColumns, {}, {})
        || !copyPhotoSizes(db, *package))
        return false;
    progress.advance();

    if (!transaction.commit())
        return fillFailure(package->lastError());
    return true;
}

bool ExportRun::readSiteRecord(core::db::Database& db, QString* examNo, QString* areaNo, core::db::Rows* unit)
{
    // Only the first enabled exam and the first enabled area are used. When none exists the number
    // is left empty and the export goes on, while a missing unit row stops it.
    const auto exam = db.query(QStringLiteral("SELECT exm_no FROM exam WHERE exm_status=1 ORDER BY rowid LIMIT 1"));
    const auto area = db.query(QStringLiteral("SELECT areano FROM ExamArea WHERE enabled<>0 ORDER BY rowid LIMIT 1"));
    const auto units = db.query(
        QStringLiteral("SELECT examunit_no, examunit_name, examunit_computer_no FROM unit ORDER BY rowid LIMIT 1"));
    if (!exam || !area || !units)
        return fillFailure(db.lastError());
    *examNo = exam->isEmpty() ? QString() : exam->values.first().at(0).toString();
    *areaNo = area->isEmpty() ? QString() : area->values.first().at(0).toString();
    if (units->isEmpty())
        return fail(QStringLiteral("数据生成错误！找不到考点代码"));
    m_examUnitNo = units->values.first().at(0).toString();
    m_examUnitComputerNo = units->values.first().at(2).toString();
    // The package is named after the site and the computer.
    if (!core::ProgramTree::safeComponent(m_examUnitNo) || !core::ProgramTree::safeComponent(packageName())) {
        const QString name = packageName();
        m_examUnitNo.clear();
        m_examUnitComputerNo.clear();
        return fillFailure(QStringLiteral("考点代码或考试机号不能用作文件名：%1").arg(name));
    }
    *unit = *units;
    return true;
}

bool ExportRun::copySessionRows(core::db::Database& db, core::db::Database& package, const QString& select,
                                const QString& table, const QStringList& columns, const QVariantList& extra,
                                const QStringList& extraColumns)
{
    // Session by session, in list order; the select takes the session code
    // as its one parameter.
    for (const QString& session : m_sessions) {
        const auto rows = db.query(select, {session});
        if (!rows)
            return fillFailure(db.lastError());
        // Only the class query proves the session exists. Empty student, photo or status results
        // are valid and add nothing.
        if (table == QStringLiteral("class") && rows->isEmpty())
            return fillFailure(QStringLiteral("找不到场次%1").arg(session));
        QString error;
        if (!appendRows(package, table, columns, *rows, extra, extraColumns, &error))
            return fillFailure(error);
    }
    return true;
}

bool ExportRun::copyPhotoSizes(core::db::Database& db, core::db::Database& package)
{
    const QStringList sizeColumns = {QStringLiteral("photowidth"), QStringLiteral("photoheight")};
    const auto sizes =
        db.query(QStringLiteral("SELECT %1 FROM system ORDER BY rowid LIMIT 1").arg(columnList(sizeColumns)));
    if (!sizes)
        return fillFailure(db.lastError());
    QString error;
    if (!appendRows(package, QStringLiteral("system"), sizeColumns, *sizes, {}, {}, &error))
        return fillFailure(error);
    return true;
}

bool ExportRun::copyPackagePhotos()
{
    // Starts a fresh list for each run. outdb.dat is entered first, and publishPackage later
    // counts these entries against the archive.
    m_entries = PackageEntries();
    m_entries.addFile(QStringLiteral("outdb.dat"), m_context.tree.tmpDir() + QStringLiteral("/outdb.dat"));
    bool result = true;
    m_entries.addDirectory(QStringLiteral("paizhao"));
    for (const QString& session : m_sessions) {
        const core::SafePath folder = m_context.tree.onsitePhotoDir(session);
        QString error;
        // A missing, unsafe or symlinked session folder records its failure, but the loop goes on,
        // so every such session is reported in one run.
        if (!folder.ok() || !QFileInfo(folder.path).isDir() || QFileInfo(folder.path).isSymLink()
            || !m_entries.addTree(QStringLiteral("paizhao/") + core::ProgramTree::nameOnDisk(session), folder.path,
                                  &error)) {
            result = false;
            fail(QStringLiteral("找不到本场拍照文件夹") + session + QStringLiteral("，不能继续！"));
        }
    }
    m_entries.addDirectory(QStringLiteral("pic"));
    m_entries.addDirectory(QStringLiteral("cardpic"));
    core::db::Database& db = *m_context.database;
    PackagePhotoFinder photos(m_context.tree);
    for (const QString& session : m_sessions) {
        const auto rows =
            db.query(QStringLiteral("SELECT stu_picdir, stu_pic, stu_id_no FROM student WHERE cls_no=? ORDER BY rowid"),
                     {session});
        // A query failure ends the step at once, unlike a missing folder.
        if (!rows)
            return fail(db.lastError());
        for (const QVariantList& row : rows->values) {
            QString name;
            QString source;
            // The finder decides each entry's name and source; when it returns false, no entry is
            // added.
            if (photos.registrationPhoto(row.at(0), row.at(1), &name, &source))
                m_entries.addFile(name, source);
            if (photos.cardPhoto(row.at(2), &name, &source))
                m_entries.addFile(name, source);
        }
    }
    return result;
}

bool ExportRun::compressPackage()
{
    const QString output = m_context.tree.outputDir();
    if (!QDir().mkpath(output))
        return fail(QStringLiteral("压缩包生成失败！") + QStringLiteral("无法创建文件夹 %1").arg(output));
    const QString partial = partialFile();
    platform::archive::ZipWriter writer;
    QString error;
    // Once written is false, the rest of the loop and finish are skipped, and the error of the
    // first failing call is kept.
    bool written = writer.open(partial, &error);
    for (const PackageEntry& entry : m_entries.entries()) {
        if (!written)
            break;
        written = writeEntry(writer, entry, &error);
    }
    if (written)
        written = writer.finish(&error);
    if (!written) {
        // The unfinished .part file is removed, which leaves any earlier package untouched.
        QFile::remove(partial);
        return fail(QStringLiteral("压缩包生成失败！") + error);
    }
    return true;
}

bool ExportRun::writeEntry(platform::archive::ZipWriter& writer, const PackageEntry& entry, QString* error)
{
    using Compression = platform::archive::ZipWriter::Compression;
    if (entry.isDirectory())
        return writer.addDirectory(entry.name, error);
    // Non-photo files are deflated; photos are stored as they are.
    if (!isPhotoFile(entry.name))
        return writer.addFile(entry.name, entry.source, Compression::Deflate, error);
    // Looked up by cleaned path, the same form checkSessionPhotos used as the key.
    const auto pending = m_photoChecks.constFind(QDir::cleanPath(entry.source));
    if (pending == m_photoChecks.constEnd())
        return writer.addFile(entry.name, entry.source, Compression::Store, error);

    // An on-site photo the stamp check waits for: its check code comes from
    // the bytes that go into the archive.
    QFile file(entry.source);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1：%2").arg(entry.source, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("%1：%2").arg(entry.source, file.errorString());
        return false;
    }
    const QDateTime modified = file.fileTime(QFileDevice::FileModificationTime);
    file.close();
    // The check code is computed from the same bytes written below, so the stamp verdict covers
    // exactly what the package holds.
    const QString checkCode = core::checkCodeOfBytes(bytes);
    for (const qsizetype index : pending.value())
        resolvePhotoCheck(m_findings[index], checkCode);
    // Erased, so a second entry with the same source is stored without a new check.
    m_photoChecks.erase(pending);
    // Written from memory with the file's modification time, so the file is not read twice.
    return writer.addData(entry.name, bytes, modified, Compression::Store, error);
}

bool ExportRun::publishPackage()
{
    const QString partial = partialFile();
    QString error;
    const auto members = platform::archive::listEntries(partial, &error);
    bool complete = false;
    if (members) {
        const auto has = [&](const QString& name, platform::archive::EntryInfo::Kind kind) {
            return std::any_of(members->cbegin(), members->cend(), [&](const platform::archive::EntryInfo& e) {
                QString stored = e.name;
                // Directory entries may carry a trailing slash, so paizhao/ is compared as
                // paizhao.
                if (stored.endsWith(u'/'))
                    stored.chop(1);
                return stored == name && e.kind == kind;
            });
        };
        complete = has(QStringLiteral("outdb.dat"), platform::archive::EntryInfo::Kind::File)
            && has(QStringLiteral("paizhao"), platform::archive::EntryInfo::Kind::Directory)
            && members->size() == m_entries.size();
        if (!complete)
            error = QStringLiteral("压缩包内容不完整");
    }
    // The new package takes the old one's place in one step, on the disk.
    std::string reason;
    // Only a complete archive is committed. When the rename fails, commitFinished's own reason
    // replaces the error.
    if (complete
        && !platform::files::commitFinished(QFile::encodeName(partial).toStdString(),
                                            QFile::encodeName(packageFile()).toStdString(), &reason)) {
        complete = false;
        error = QString::fromStdString(reason);
    }
    if (!complete) {
        // Whether the listing, the contents or the rename failed, the .part file is removed.
        QFile::remove(partial);
        return fail(QStringLiteral("压缩包生成失败！") + error);
    }
    return true;
}

} // namespace exchange
