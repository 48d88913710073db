#include "exchange/MergeRun.h"

#include "core/context/ProgramContext.h"
#include "core/db/Database.h"
#include "core/shell/BusyRun.h"
#include "core/shell/MessageBox.h"
#include "core/text/Blanks.h"
#include "exchange/PackageColumns.h"
#include "exchange/PackageFiles.h"
#include "platform/files/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace exchange {

namespace {

using core::MessageBox;
using core::ProgramTree;

const QString kTitle = QStringLiteral("Tolvarin");
const QString kImportError = QStringLiteral("数据导入错误！");
const QStringList kPackageMembers = {QStringLiteral("outdb.dat"), QStringLiteral("paizhao"), QStringLiteral("pic"),
                                     QStringLiteral("cardpic")};
// Lines of passed-over rows shown in the closing box; the rest are counted.
constexpr int kShownSkipped = 15;

bool isRegularFile(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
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

} // namespace

MergeRun::MergeRun(core::ProgramContext& context, MergeView& view)
    : m_context(context)
    , m_view(view)
{
}

void MergeRun::setPackage(const QString& path, bool overwrite)
{
    m_packagePath = core::trimBlanks(path);
    m_overwrite = overwrite;
}

bool MergeRun::fail(const QString& text)
{
    MessageBox::show(m_view.dialogParent(), kTitle, text, MessageBox::Icon::Critical);
    return false;
}

bool MergeRun::run(const QString& packagePath, bool overwrite)
{
    if (packagePath.isEmpty())
        return false;
    QWidget* parent = m_view.dialogParent();
    core::BusyRun longRun(QStringLiteral("数据合并"));
    if (!longRun.claimed()) {
        MessageBox::show(parent, kTitle, core::BusyRun::refusalText(), MessageBox::Icon::Information);
        return false;
    }
    if (MessageBox::show(parent, kTitle, QStringLiteral("您确定要导入考生数据包吗？"), MessageBox::Icon::Information,
                         MessageBox::Yes | MessageBox::No)
        != MessageBox::Yes)
        return false;
    setPackage(packagePath, overwrite);
    mImportedCount = 0;
    m_skipped.clear();
    m_view.showBusy();
    const bool done =
        PrepareTempFolder() && CopyPackageToTemp() && ExtractPackage() && MergePackageData() && MergePackageFiles();
    m_view.closeBusy();
    if (!m_aside.isEmpty())
        QFile::remove(m_aside);
    if (!done)
        return false;
    QString text =
        QStringLiteral("考生数据导入完毕！共导入") + QString::number(mImportedCount) + QStringLiteral("人。");
    if (!m_skipped.isEmpty()) {
        text += QStringLiteral("\n以下%1项数据未导入：").arg(m_skipped.size());
        for (qsizetype i = 0; i < m_skipped.size() && i < kShownSkipped; ++i)
            text += u'\n' + m_skipped.at(i);
        if (m_skipped.size() > kShownSkipped)
            text += QStringLiteral("\n……");
    }
    MessageBox::show(parent, kTitle, text, MessageBox::Icon::Information);
    return true;
}

// A package chosen inside the work folder would go with it: it is moved
// beside the folder first and taken from there.
bool MergeRun::asidePackage()
{
    m_aside.clear();
    const QString tmp = QFileInfo(m_context.tree.tmpDir()).canonicalFilePath();
    const QString package = QFileInfo(m_packagePath).canonicalFilePath();
    if (tmp.isEmpty() || package.isEmpty() || !package.startsWith(tmp + u'/'))
        return true;
    const QString aside = m_context.tree.root() + QStringLiteral("/.merge-package");
    QFile::remove(aside);
    if (std::rename(QFile::encodeName(package).constData(), QFile::encodeName(aside).constData()) != 0)
        return fail(kImportError + systemError());
    m_aside = aside;
    return true;
}

bool MergeRun::PrepareTempFolder()
{
    if (!asidePackage())
        return false;
    QString failed;
    if (!emptyWorkFolder(m_context.tree.tmpDir(), &failed))
        return fail(kImportError + QStringLiteral("无法清空或创建工作文件夹 %1").arg(failed));
    return true;
}

bool MergeRun::CopyPackageToTemp()
{
    const QString source = m_aside.isEmpty() ? m_packagePath : m_aside;
    if (m_packagePath.isEmpty() || !QFileInfo(source).isFile())
        return fail(QStringLiteral("找不到考生数据包，请检查指定路径是否正确"));
    mPackageFileName = QFileInfo(m_packagePath).fileName();
    mPackageFileName.replace(QStringLiteral(".dat"), QStringLiteral(".rar"), Qt::CaseInsensitive);
    // The copy must not take the name of a member it is unpacked beside.
    if (kPackageMembers.contains(mPackageFileName))
        mPackageFileName.prepend(u'_');
    const QString target = m_context.tree.tmpDir() + u'/' + mPackageFileName;
    // A second name of the same file costs nothing; a copy where that fails.
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    QFile file(source);
    if (!file.copy(target))
        return fail(kImportError + file.errorString());
    return true;
}

bool MergeRun::ExtractPackage()
{
    const QString tmp = m_context.tree.tmpDir();
    QString error;
    const auto result =
        platform::archive::extractArchive(tmp + u'/' + mPackageFileName, tmp, kPackageMembers, m_limits, &error);
    if (result == platform::archive::ExtractResult::Refused)
        return fail(QStringLiteral("文件解压缩失败！ ") + error);
    const QString database = tmp + QStringLiteral("/outdb.dat");
    bool readable = false;
    if (result == platform::archive::ExtractResult::Done && isRegularFile(database)) {
        auto package = core::db::Database::open(database, QString(), &error);
        readable = package && package->query(QStringLiteral("SELECT count(*) FROM sqlite_master")).has_value();
    }
    if (!readable)
        return fail(QStringLiteral("找不到考生数据库！"));
    if (!isFolder(tmp + QStringLiteral("/paizhao")))
        return fail(QStringLiteral("找不到考生照片文件夹！"));
    return true;
}

bool MergeRun::MergePackageData()
{
    m_candidates.clear();
    m_photos.clear();
    core::db::Database& local = *m_context.database;
    core::db::Transaction transaction(local);
    if (!transaction.active())
        return fail(kImportError + local.lastError());
    QString message;
    if (!tableStep(&message)) {
        if (!message.isEmpty())
            fail(message);
        m_candidates.clear();
        m_photos.clear();
        return false;
    }
    if (!transaction.commit()) {
        m_candidates.clear();
        m_photos.clear();
        return fail(kImportError + local.lastError());
    }
    return true;
}

bool MergeRun::tableStep(QString* message)
{
    QString error;
    auto package = core::db::Database::open(m_context.tree.tmpDir() + QStringLiteral("/outdb.dat"), QString(), &error);
    if (!package) {
        *message = kImportError + error;
        return false;
    }
    core::db::Database& local = *m_context.database;
    const auto packageFailure = [&] {
        *message = kImportError + package->lastError();
        return false;
    };
    const auto localFailure = [&] {
        *message = kImportError + local.lastError();
        return false;
    };
    QWidget* parent = m_view.dialogParent();

    // The exam computer.
    const auto unit = package->query(
        QStringLiteral("SELECT examunit_no, examunit_name, examunit_computer_no FROM unit ORDER BY rowid LIMIT 1"));
    if (!unit)
        return packageFailure();
    if (unit->isEmpty()) {
        *message = QStringLiteral("数据导入错误，找不到考点信息！");
        return false;
    }
    const QVariantList site = unit->values.first();
    const auto known =
        local.query(QStringLiteral("SELECT 1 FROM unit WHERE examunit_no=? AND examunit_computer_no=? LIMIT 1"),
                    {site.at(0), site.at(2)});
    if (!known)
        return localFailure();
    if (known->isEmpty()) {
        if (!local.exec(
                QStringLiteral("INSERT INTO unit(examunit_no, examunit_name, examunit_computer_no) VALUES(?,?,?)"),
                site))
            return localFailure();
    } else if (MessageBox::show(parent, QStringLiteral("Canddatora"),
                                site.at(0).toString() + QStringLiteral("号考点的数据已经存在,是否继续导入?"),
                                MessageBox::Icon::Information, MessageBox::Yes | MessageBox::No)
               != MessageBox::Yes) {
        return false;
    }

    // Sessions.
    const QStringList classColumns = kPackageClassColumns.mid(0, 3);
    const auto sessions =
        package->query(QStringLiteral("SELECT %1 FROM class ORDER BY cls_no").arg(columnList(classColumns)));
    if (!sessions)
        return packageFailure();
    for (const QVariantList& row : sessions->values) {
        QString folder;
        if (!storedName(row.at(0), &folder)) {
            skip(QStringLiteral("场次“%1”：名称不能用作文件夹").arg(row.at(0).toString()));
            continue;
        }
        const auto present = local.query(QStringLiteral("SELECT 1 FROM class WHERE cls_no=? LIMIT 1"), {row.at(0)});
        if (!present)
            return localFailure();
        if (present->isEmpty()) {
            if (!local.exec(insertStatement(QStringLiteral("class"), classColumns), row))
                return localFailure();
        } else if (MessageBox::show(parent, kTitle,
                                    row.at(0).toString() + QStringLiteral("号场次已经存在,是否继续导入？"),
                                    MessageBox::Icon::Information, MessageBox::Yes | MessageBox::No)
                   == MessageBox::Yes) {
            // The session's local candidates go with their photo and log rows;
            // the session row and the photo files stay.
            for (const QString& table : {QStringLiteral("photo"), QStringLiteral("status")}) {
                if (!local.exec(
                        QStringLiteral("DELETE FROM [%1] WHERE stu_no IN (SELECT stu_no FROM student WHERE cls_no=?)")
                            .arg(table),
                        {row.at(0)}))
                    return localFailure();
            }
            if (!local.exec(QStringLiteral("DELETE FROM student WHERE cls_no=?"), {row.at(0)}))
                return localFailure();
        }
    }

    // Candidates.
    const QStringList& studentColumns = kPackageStudentColumns;
    const int stuNo = int(studentColumns.indexOf(QStringLiteral("stu_no")));
    const int clsNo = int(studentColumns.indexOf(QStringLiteral("cls_no")));
    const int stuPic = int(studentColumns.indexOf(QStringLiteral("stu_pic")));
    const int stuPicDir = int(studentColumns.indexOf(QStringLiteral("stu_picdir")));
    const int stuIdNo = int(studentColumns.indexOf(QStringLiteral("stu_id_no")));
    const auto students =
        package->query(QStringLiteral("SELECT %1 FROM student ORDER BY stu_no").arg(columnList(studentColumns)));
    if (!students)
        return packageFailure();
    auto insertStudent = local.prepare(insertStatement(QStringLiteral("student"), studentColumns));
    auto updateStudent =
        local.prepare(updateStatement(QStringLiteral("student"), studentColumns, QStringLiteral("stu_no")));
    if (!insertStudent || !updateStudent)
        return localFailure();
    const auto runStatement = [](core::db::Statement& statement, const QVariantList& values) {
        return statement.bindAll(values) && statement.step() == core::db::Statement::Step::Done && statement.reset();
    };
    for (const QVariantList& row : students->values) {
        const QString number = row.at(stuNo).toString();
        QString session;
        QString file;
        QStringList folders;
        QString unsafe;
        if (number.isEmpty() || m_candidates.contains(number)) {
            skip(QStringLiteral("考生“%1”：准考证号为空或重复").arg(number));
            continue;
        }
        if (!storedName(row.at(clsNo), &session)
            || !ProgramTree::splitSubFolder(row.at(stuPicDir).toString(), &folders, &unsafe)
            || (!isBlank(row.at(stuPic)) && !storedName(row.at(stuPic), &file))) {
            skip(QStringLiteral("考生%1：场次或照片名称不能用作文件名").arg(number));
            continue;
        }
        m_candidates.insert(number,
                            {row.at(clsNo).toString(), row.at(stuPicDir).toString(), row.at(stuPic).toString(),
                             row.at(stuIdNo).toString()});
        const auto present = local.query(QStringLiteral("SELECT 1 FROM student WHERE stu_no=? LIMIT 1"), {number});
        if (!present)
            return localFailure();
        if (present->isEmpty()) {
            if (!runStatement(*insertStudent, row))
                return localFailure();
            ++mImportedCount;
        } else if (m_overwrite) {
            if (!runStatement(*updateStudent, row + QVariantList{number})
                || !local.exec(QStringLiteral("DELETE FROM photo WHERE stu_no=?"), {number})
                || !local.exec(QStringLiteral("DELETE FROM status WHERE stu_no=?"), {number}))
                return localFailure();
            ++mImportedCount;
        }
    }

    // Photo records, in the order they were made; a repeated merge finds
    // them there already.
    const auto photos =
        package->query(QStringLiteral("SELECT %1 FROM photo ORDER BY photo_id").arg(columnList(kPackagePhotoColumns)));
    if (!photos)
        return packageFailure();
    auto insertPhoto = local.prepare(insertStatement(QStringLiteral("photo"), kPackagePhotoColumns));
    if (!insertPhoto)
        return localFailure();
    for (const QVariantList& row : photos->values) {
        const QString number = row.at(0).toString();
        QString file;
        if (!m_candidates.contains(number)) {
            skip(QStringLiteral("考生%1的照片记录：数据包中没有该考生").arg(number));
            continue;
        }
        if (!storedName(row.at(2), &file)) {
            skip(QStringLiteral("考生%1的照片记录：照片名称不能用作文件名").arg(number));
            continue;
        }
        const auto present = local.query(QStringLiteral("SELECT 1 FROM photo WHERE stu_no=? AND photo_name=? LIMIT 1"),
                                         {number, row.at(2)});
        if (!present)
            return localFailure();
        if (present->isEmpty() && !runStatement(*insertPhoto, row))
            return localFailure();
        m_photos.append({number, row.at(2).toString()});
    }

    // Verdict log.
    const auto log =
        package->query(QStringLiteral("SELECT %1 FROM status ORDER BY sta_id").arg(columnList(kPackageStatusColumns)));
    if (!log)
        return packageFailure();
    auto insertLog = local.prepare(insertStatement(QStringLiteral("status"), kPackageStatusColumns));
    if (!insertLog)
        return localFailure();
    for (const QVariantList& row : log->values) {
        const QString number = row.at(0).toString();
        if (!m_candidates.contains(number)) {
            skip(QStringLiteral("考生%1的认证记录：数据包中没有该考生").arg(number));
            continue;
        }
        const auto present =
            local.query(QStringLiteral("SELECT 1 FROM status WHERE stu_no=? AND sta_modi_time IS ? AND stu_status IS ? "
                                       "AND stu_laststatus IS ? AND users_no IS ? LIMIT 1"),
                        {number, row.at(5), row.at(1), row.at(2), row.at(3)});
        if (!present)
            return localFailure();
        if (present->isEmpty() && !runStatement(*insertLog, row))
            return localFailure();
    }
    return true;
}

namespace {

// Puts the package's file source in place of target: a new file, or, when
// replace is set, over an existing one. The unpacked file itself is renamed
// into place (the work folder is emptied by the next run anyway); across file
// systems it is copied beside the target and renamed over it. A file the
// package lacks, or one already taken, changes nothing. False with *error.
bool takeOver(const QString& source, const QString& target, bool replace, QString* error)
{
    if (!isRegularFile(source))
        return true;
    if (QFileInfo::exists(target) && !replace)
        return true;
    const QString folder = QFileInfo(target).path();
    if (!isFolder(folder) && !QDir().mkpath(folder)) {
        *error = QStringLiteral("无法创建文件夹 %1").arg(folder);
        return false;
    }
    const QByteArray encodedTarget = QFile::encodeName(target);
    if (std::rename(QFile::encodeName(source).constData(), encodedTarget.constData()) == 0)
        return true;
    if (errno != EXDEV) {
        *error = systemError();
        return false;
    }
    const std::string temporary = platform::files::temporaryBeside(encodedTarget.toStdString());
    QFile::remove(QFile::decodeName(QByteArray::fromStdString(temporary)));
    QFile file(source);
    if (!file.copy(QFile::decodeName(QByteArray::fromStdString(temporary)))) {
        *error = file.errorString();
        return false;
    }
    std::string reason;
    if (!platform::files::replace(temporary, encodedTarget.toStdString(), &reason)) {
        *error = QString::fromStdString(reason);
        return false;
    }
    return true;
}

} // namespace

namespace {

// The files of the photo folders, each folder listed once: a name is found
// without regard to letter case, as ProgramTree finds it, without listing a
// folder of thousands of photos for every file.
class FolderIndex {
public:
    // folder/name, or the existing file whose name differs only in case.
    QString resolve(const QString& folder, const QString& name)
    {
        const QString exact = folder + u'/' + name;
        if (QFileInfo::exists(exact))
            return exact;
        auto it = m_folders.find(folder);
        if (it == m_folders.end()) {
            QHash<QString, QString> names;
            const QStringList entries =
                QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString& entry : entries)
                names.insert(entry.toLower(), entry);
            it = m_folders.insert(folder, names);
        }
        const QString match = it->value(name.toLower());
        return match.isEmpty() ? exact : folder + u'/' + match;
    }

private:
    QHash<QString, QHash<QString, QString>> m_folders;
};

} // namespace

bool MergeRun::MergePackageFiles()
{
    const ProgramTree& tree = m_context.tree;
    const QString tmp = tree.tmpDir();
    QDir().mkpath(tree.picDir());
    QDir().mkpath(tree.paizhaoDir());
    FolderIndex index;
    // relative: the file in the unpacked package; folder and name: its place.
    const auto copy = [&](const QString& relative, const core::SafePath& folder, const QString& name) {
        QString error;
        if (!folder.ok()) {
            skip(QStringLiteral("照片%1：%2").arg(relative, folder.error));
            return;
        }
        if (!takeOver(tmp + u'/' + relative, index.resolve(folder.path, name), m_overwrite, &error))
            skip(QStringLiteral("照片%1：%2").arg(relative, error));
    };
    for (auto it = m_candidates.cbegin(); it != m_candidates.cend(); ++it) {
        const Candidate& candidate = it.value();
        QStringList parts;
        QString name;
        QString unsafe;
        if (!isBlank(candidate.stuPic) && ProgramTree::splitSubFolder(candidate.stuPicDir, &parts, &unsafe)
            && storedName(candidate.stuPic, &name)) {
            copy((QStringList{QStringLiteral("pic")} + parts + QStringList{name}).join(u'/'),
                 tree.registrationPhotoDir(candidate.stuPicDir), name);
        }
        if (!isBlank(candidate.stuIdNo) && storedName(candidate.stuIdNo, &name)
            && ProgramTree::safeComponent(name + QStringLiteral(".jpg")))
            copy(QStringLiteral("cardpic/") + name + QStringLiteral(".jpg"), {tree.cardPicDir(), {}},
                 name + QStringLiteral(".jpg"));
    }
    // On-site photos lie in the folder of the candidate's session.
    for (const auto& [number, photoName] : m_photos) {
        const Candidate candidate = m_candidates.value(number);
        QString folder;
        QString name;
        if (storedName(candidate.clsNo, &folder) && storedName(photoName, &name))
            copy(QStringLiteral("paizhao/") + folder + u'/' + name, tree.onsitePhotoDir(candidate.clsNo), name);
    }
    removeFilesOfWorkFolder();
    return true;
}

void MergeRun::removeFilesOfWorkFolder()
{
    removeFilesIn(m_context.tree.tmpDir());
}

} // namespace exchange
