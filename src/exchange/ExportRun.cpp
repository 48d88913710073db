#include "exchange/ExportRun.h"

#include "exchange/PackageColumns.h"

#include "core/context/ProgramContext.h"
#include "core/db/Database.h"
#include "core/schema/SchemaUpgrade.h"
#include "core/shell/BusyRun.h"
#include "core/shell/MessageBox.h"
#include "core/stamps/RecordStamps.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/ZipWriter.h"
#include "platform/files/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace exchange {

namespace {

using core::MessageBox;

const QString kTitle = QStringLiteral("Tolvarin");
constexpr int kProgressSteps = 4;

const QStringList& kStudentColumns = kPackageStudentColumns;
const QStringList& kClassColumns = kPackageClassColumns;
const QStringList& kPhotoColumns = kPackagePhotoColumns;
const QStringList& kStatusColumns = kPackageStatusColumns;

// Appends rows read from the main database to a package table, each row's
// values followed by extra. False with *error on the first failure.
bool appendRows(core::db::Database& package, const QString& table, const QStringList& columns,
                const core::db::Rows& rows, const QVariantList& extra, const QStringList& extraColumns, QString* error)
{
    auto insert = package.prepare(insertStatement(table, columns + extraColumns));
    if (!insert) {
        *error = package.lastError();
        return false;
    }
    for (const QVariantList& row : rows.values) {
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

} // namespace

std::optional<QStringList> exportableSessions(core::db::Database& database, QString* error)
{
    const auto rows = database.query(
        QStringLiteral("SELECT cls_no FROM class WHERE EXISTS (SELECT 1 FROM photo, student "
                       "WHERE student.cls_no=class.cls_no AND student.stu_no=photo.stu_no) ORDER BY rowid"));
    if (!rows) {
        if (error)
            *error = database.lastError();
        return std::nullopt;
    }
    QStringList sessions;
    for (const QVariantList& row : rows->values)
        sessions.append(row.at(0).toString());
    return sessions;
}

QString sessionItemText(const QString& clsNo)
{
    return QStringLiteral("第") + clsNo + QStringLiteral("场");
}

QString sessionOfItem(const QString& itemText)
{
    return itemText.size() < 2 ? QString() : itemText.mid(1, itemText.size() - 2);
}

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

QString ExportRun::packageName() const
{
    return mExamUnitNo + u'-' + mExamUnitComputerNo + QStringLiteral(".dat");
}

QString ExportRun::packageFile() const
{
    return m_context.tree.outputDir() + u'/' + packageName();
}

QString ExportRun::partialFile() const
{
    return packageFile() + QStringLiteral(".part");
}

bool ExportRun::fail(const QString& text)
{
    MessageBox::show(m_view.dialogParent(), kTitle, text, MessageBox::Icon::Critical);
    return false;
}

bool ExportRun::run(const QStringList& sessions)
{
    QWidget* parent = m_view.dialogParent();
    if (sessions.isEmpty()) {
        MessageBox::show(parent, kTitle, QStringLiteral("请选择要生成的场次"), MessageBox::Icon::Information);
        return false;
    }
    core::BusyRun longRun(QStringLiteral("数据导出"));
    if (!longRun.claimed()) {
        MessageBox::show(parent, kTitle, core::BusyRun::refusalText(), MessageBox::Icon::Information);
        return false;
    }
    const auto answer = MessageBox::show(parent, kTitle, QStringLiteral("您确定要生成所选场次的考生数据吗？"),
                                         MessageBox::Icon::Information, MessageBox::Yes | MessageBox::No);
    if (answer != MessageBox::Yes)
        return false;

    m_sessions = sessions;
    m_view.showBusy(busyPrompt());
    const bool done = CheckStamps() && PrepareExportFolder() && FillPackageDatabase() && CopyPackagePhotos()
        && CompressPackage() && PublishPackage();
    if (done) {
        MessageBox::show(parent, kTitle, QStringLiteral("数据上报生成成功！"), MessageBox::Icon::Information);
        m_view.openFolder(m_context.tree.outputDir());
        m_view.closeBusy();
        return true;
    }
    m_view.closeBusy();
    MessageBox::show(parent, kTitle, QStringLiteral("上报数据生成未完成！"), MessageBox::Icon::Warning);
    return false;
}

bool ExportRun::CheckStamps()
{
    core::db::Database& db = *m_context.database;
    QString error;
    const auto constants = core::StampConstants::fromSettings(m_context.settings, &error);
    if (!constants)
        return fail(error);
    core::CEncrypt encrypt(*constants);
    for (const QString& session : m_sessions) {
        const auto photos =
            db.query(QStringLiteral("SELECT p.stu_no, p.photo_name, p.stamp1, p.stamp2 FROM photo p JOIN student s "
                                    "ON s.stu_no=p.stu_no WHERE s.cls_no=? ORDER BY s.rowid, p.photo_id"),
                     {session});
        if (!photos)
            return fail(db.lastError());
        for (const QVariantList& row : photos->values) {
            const QString stuNo = row.at(0).toString();
            const core::SafePath path = m_context.tree.onsitePhoto(session, row.at(1).toString());
            const QFileInfo file(path.path);
            if (!path.ok() || !file.isFile()) {
                m_view.appendLog(QStringLiteral("找不到考生") + stuNo + QStringLiteral("的拍照照片"));
                continue;
            }
            const core::StoredText stamp1 = row.at(2).isNull() ? core::StoredText() : row.at(2).toString();
            const core::StoredText stamp2 = row.at(3).isNull() ? core::StoredText() : row.at(3).toString();
            const auto check =
                core::PhotoStamp::check(encrypt, path.path, stuNo, stamp1, stamp2, core::MissingStamp::Passes, &error);
            if (!check)
                m_view.appendLog(QStringLiteral("找不到考生") + stuNo + QStringLiteral("的拍照照片"));
            else if (*check == core::StampCheck::Changed)
                m_view.appendLog(QStringLiteral("考生") + stuNo + QStringLiteral("的拍照照片已发生变化"));
        }
        const auto log =
            db.query(QStringLiteral("SELECT t.stu_no, t.stu_status, t.stamp1, t.stamp2 FROM status t JOIN student s "
                                    "ON s.stu_no=t.stu_no WHERE s.cls_no=? ORDER BY s.rowid, t.sta_id"),
                     {session});
        if (!log)
            return fail(db.lastError());
        for (const QVariantList& row : log->values) {
            const QString stuNo = row.at(0).toString();
            const core::StoredText stamp1 = row.at(2).isNull() ? core::StoredText() : row.at(2).toString();
            const core::StoredText stamp2 = row.at(3).isNull() ? core::StoredText() : row.at(3).toString();
            // A stamp1 that is no number cannot confirm its row: a warning line, never a stop.
            const auto check = core::StatusStamp::check(encrypt, stuNo, row.at(1).toString(), stamp1, stamp2,
                                                        core::MissingStamp::Passes, &error);
            if (!check)
                return fail(error);
            if (*check == core::StampCheck::Changed)
                m_view.appendLog(QStringLiteral("考生") + stuNo + QStringLiteral("身份认证状态发生变化"));
        }
    }
    return true;
}

bool ExportRun::PrepareExportFolder()
{
    const QString tmp = m_context.tree.tmpDir();
    QString failed;
    if (!emptyWorkFolder(tmp, &failed))
        return fail(QStringLiteral("数据生成错误！") + QStringLiteral("无法清空或创建工作文件夹 %1").arg(failed));
    const QString templateFile = m_context.tree.packageTemplate();
    if (!QFileInfo(templateFile).isFile())
        return fail(QStringLiteral("找不到数据模版文件！"));
    const QString target = tmp + QStringLiteral("/outdb.dat");
    QFile source(templateFile);
    if (!source.copy(target))
        return fail(QStringLiteral("数据生成错误！") + source.errorString());
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

bool ExportRun::fillFailure(const QString& text)
{
    return fail(QStringLiteral("数据生成错误！") + text);
}

bool ExportRun::FillPackageDatabase()
{
    int advanced = 0;
    const auto advance = [&] {
        m_view.advanceProgress();
        ++advanced;
    };
    // The bar moves its four steps whatever happens.
    struct Remaining {
        std::function<void()> step;
        int& advanced;
        ~Remaining()
        {
            while (advanced < kProgressSteps)
                step();
        }
    } remaining{advance, advanced};

    core::db::Database& db = *m_context.database;
    QString error;
    auto package = core::db::Database::open(m_context.tree.tmpDir() + QStringLiteral("/outdb.dat"), QString(), &error);
    if (!package)
        return fillFailure(error);
    core::schema::upgradePackageDatabase(*package);

    const auto exam = db.query(QStringLiteral("SELECT exm_no FROM exam WHERE exm_status=1 ORDER BY rowid LIMIT 1"));
    const auto area = db.query(QStringLiteral("SELECT areano FROM ExamArea WHERE enabled<>0 ORDER BY rowid LIMIT 1"));
    const auto unit = db.query(
        QStringLiteral("SELECT examunit_no, examunit_name, examunit_computer_no FROM unit ORDER BY rowid LIMIT 1"));
    if (!exam || !area || !unit)
        return fillFailure(db.lastError());
    const QString examNo = exam->isEmpty() ? QString() : exam->values.first().at(0).toString();
    const QString areaNo = area->isEmpty() ? QString() : area->values.first().at(0).toString();
    if (unit->isEmpty())
        return fail(QStringLiteral("数据生成错误！找不到考点代码"));
    mExamUnitNo = unit->values.first().at(0).toString();
    mExamUnitComputerNo = unit->values.first().at(2).toString();
    // The package is named after the site and the computer.
    if (!core::ProgramTree::safeComponent(mExamUnitNo) || !core::ProgramTree::safeComponent(packageName())) {
        const QString name = packageName();
        mExamUnitNo.clear();
        mExamUnitComputerNo.clear();
        return fillFailure(QStringLiteral("考点代码或考试机号不能用作文件名：%1").arg(name));
    }

    core::db::Transaction transaction(*package);
    if (!transaction.active())
        return fillFailure(package->lastError());
    if (!appendRows(
            *package, QStringLiteral("unit"),
            {QStringLiteral("examunit_no"), QStringLiteral("examunit_name"), QStringLiteral("examunit_computer_no")},
            *unit, {}, {}, &error))
        return fillFailure(error);

    // Each table session by session, in list order; the select takes the
    // session code as its one parameter.
    const auto copySessions = [&](const QString& select, const QString& table, const QStringList& columns,
                                  const QVariantList& extra, const QStringList& extraColumns) {
        for (const QString& session : m_sessions) {
            const auto rows = db.query(select, {session});
            if (!rows)
                return fillFailure(db.lastError());
            if (table == QStringLiteral("class") && rows->isEmpty())
                return fillFailure(QStringLiteral("找不到场次%1").arg(session));
            if (!appendRows(*package, table, columns, *rows, extra, extraColumns, &error))
                return fillFailure(error);
        }
        return true;
    };
    if (!copySessions(QStringLiteral("SELECT %1 FROM class WHERE cls_no=?").arg(columnList(kClassColumns)),
                      QStringLiteral("class"), kClassColumns, {}, {}))
        return false;
    advance();
    if (!copySessions(
            QStringLiteral("SELECT %1 FROM student WHERE cls_no=? ORDER BY rowid").arg(columnList(kStudentColumns)),
            QStringLiteral("student"), kStudentColumns, {examNo, areaNo},
            {QStringLiteral("exm_no"), QStringLiteral("exmareano")}))
        return false;
    advance();
    // A candidate's rows in the order they were made, so its latest photo
    // stays the latest wherever the package is merged.
    if (!copySessions(QStringLiteral("SELECT %1 FROM photo p JOIN student s ON s.stu_no=p.stu_no "
                                     "WHERE s.cls_no=? ORDER BY s.rowid, p.photo_id")
                          .arg(columnList(kPhotoColumns, QStringLiteral("p"))),
                      QStringLiteral("photo"), kPhotoColumns, {examNo}, {QStringLiteral("exm_no")}))
        return false;
    advance();
    if (!copySessions(QStringLiteral("SELECT %1 FROM status t JOIN student s ON s.stu_no=t.stu_no "
                                     "WHERE s.cls_no=? ORDER BY s.rowid, t.sta_id")
                          .arg(columnList(kStatusColumns, QStringLiteral("t"))),
                      QStringLiteral("status"), kStatusColumns, {}, {}))
        return false;

    const QStringList sizeColumns = {QStringLiteral("photowidth"), QStringLiteral("photoheight")};
    const auto sizes =
        db.query(QStringLiteral("SELECT %1 FROM system ORDER BY rowid LIMIT 1").arg(columnList(sizeColumns)));
    if (!sizes)
        return fillFailure(db.lastError());
    if (!appendRows(*package, QStringLiteral("system"), sizeColumns, *sizes, {}, {}, &error))
        return fillFailure(error);
    advance();

    if (!transaction.commit())
        return fillFailure(package->lastError());
    package.reset();
    return true;
}

bool ExportRun::CopyPackagePhotos()
{
    m_entries = PackageEntries();
    m_entries.addFile(QStringLiteral("outdb.dat"), m_context.tree.tmpDir() + QStringLiteral("/outdb.dat"));
    bool result = true;
    m_entries.addDirectory(QStringLiteral("paizhao"));
    for (const QString& session : m_sessions) {
        const core::SafePath folder = m_context.tree.onsitePhotoDir(session);
        QString error;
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
    for (const QString& session : m_sessions) {
        const auto rows =
            db.query(QStringLiteral("SELECT stu_picdir, stu_pic, stu_id_no FROM student WHERE cls_no=? ORDER BY rowid"),
                     {session});
        if (!rows)
            return fail(db.lastError());
        for (const QVariantList& row : rows->values) {
            QString name;
            QString source;
            if (registrationPhotoEntry(m_context.tree, row.at(0), row.at(1), &name, &source))
                m_entries.addFile(name, source);
            if (cardPhotoEntry(m_context.tree, row.at(2), &name, &source))
                m_entries.addFile(name, source);
        }
    }
    return result;
}

void ExportRun::removeFilesOfWorkFolder()
{
    removeFilesIn(m_context.tree.tmpDir());
}

bool ExportRun::CompressPackage()
{
    const QString output = m_context.tree.outputDir();
    if (!QDir().mkpath(output)) {
        removeFilesOfWorkFolder();
        return fail(QStringLiteral("压缩包生成失败！") + QStringLiteral("无法创建文件夹 %1").arg(output));
    }
    const QString partial = partialFile();
    platform::archive::ZipWriter writer;
    QString error;
    bool written = writer.open(partial, &error);
    for (const PackageEntry& entry : m_entries.entries()) {
        if (!written)
            break;
        written = entry.isDirectory()
            ? writer.addDirectory(entry.name, &error)
            : writer.addFile(entry.name, entry.source,
                             isPhotoFile(entry.name) ? platform::archive::ZipWriter::Compression::Store
                                                     : platform::archive::ZipWriter::Compression::Deflate,
                             &error);
    }
    if (written)
        written = writer.finish(&error);
    if (!written) {
        QFile::remove(partial);
        removeFilesOfWorkFolder();
        return fail(QStringLiteral("压缩包生成失败！") + error);
    }
    return true;
}

bool ExportRun::PublishPackage()
{
    const QString partial = partialFile();
    QString error;
    const auto members = platform::archive::listEntries(partial, &error);
    bool complete = false;
    if (members) {
        const auto has = [&](const QString& name, platform::archive::EntryInfo::Kind kind) {
            return std::any_of(members->cbegin(), members->cend(), [&](const platform::archive::EntryInfo& e) {
                QString stored = e.name;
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
    if (complete
        && !platform::files::commitFinished(QFile::encodeName(partial).toStdString(),
                                            QFile::encodeName(packageFile()).toStdString(), &reason)) {
        complete = false;
        error = QString::fromStdString(reason);
    }
    removeFilesOfWorkFolder();
    if (!complete) {
        QFile::remove(partial);
        return fail(QStringLiteral("压缩包生成失败！") + error);
    }
    return true;
}

} // namespace exchange
