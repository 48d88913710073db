/*
 * Builds candidate photos from a lookup table: readLookup() turns the table's rows into a map from
 * case-folded exam number to photo name, then run() walks the student table in rowid order and
 * importOne() sets each candidate's stu_pic from that map and copies the named file into the
 * program's photo folder. The FolderIndex m_folders is shared by all lookups of a run and told of
 * every folder and file this code creates. Each Stop result has already closed the progress window
 * and shown its failure box through abandon(), so run() returns at once.
 */
#include "import/PhotoLookupImport.h"

#include "core/db/Database.h"
#include "import/AccessRowSource.h"
#include "import/ImportValues.h"
#include "import/ImportView.h"
#include "import/PhotoFolderImport.h"

#include <QFileInfo>

namespace importer {

namespace {

// Both the lookup rows and the candidates' stu_no pass through here, so "a01" and "A01" find each
// other.
QString lookupKey(const QString& examNumber)
{
    return examNumber.toCaseFolded();
}

} // namespace

PhotoLookupImport::PhotoLookupImport(core::db::Database& database, core::ProgramTree tree, PhotoLookupView& view)
    : m_db(database)
    , m_tree(std::move(tree))
    , m_view(view)
{
}

// The lookup comes from the table ksxx of the Access file the request names.
PhotoLookupResult PhotoLookupImport::run(const PhotoLookupRequest& request)
{
    AccessRowSource lookup(request.lookupDatabase, QStringLiteral("ksxx"));
    return run(request, lookup);
}

PhotoLookupResult PhotoLookupImport::run(const PhotoLookupRequest& request, RowSource& lookup)
{
    PhotoLookupResult result;
    // An empty folder or database name ends the run silently, with no box and ran still false.
    if (request.sourceFolder.isEmpty() || request.lookupDatabase.isEmpty())
        return result;
    const QString sourceFolder = withoutFinalSeparator(request.sourceFolder);
    if (!QFileInfo::exists(sourceFolder)) {
        m_view.showFailure(QStringLiteral("指定的目录不存在！"));
        return result;
    }
    if (!QFileInfo(request.lookupDatabase).isFile()) {
        m_view.showFailure(QStringLiteral("指定的照片对照数据库文件不存在！"));
        return result;
    }
    if (!m_view.ask(BoxIcon::Question, QStringLiteral("真的要导入考生的照片吗？"), {}))
        return result;

    m_view.showProgress(QStringLiteral("正在执行操作，请稍候..."));
    // readLookup() shows its own failure, so nothing more is said here.
    if (!readLookup(lookup))
        return result;
    const auto rows = m_db.query(QStringLiteral("SELECT rowid, stu_no, stu_picdir FROM student ORDER BY rowid"));
    if (!rows) {
        abandon(m_db.lastError());
        return result;
    }
    // Set only once the candidates were read: every earlier return leaves ran false.
    result.ran = true;
    // A fresh index per run, so folder listings from an earlier run are never reused.
    m_folders = FolderIndex();
    for (const QVariantList& row : rows->values) {
        ++result.candidates;
        // On Stop the closing count box is not shown; what was updated or copied so far stays.
        if (importOne(row[0].toLongLong(), nullToEmpty(row[1]), nullToEmpty(row[2]), sourceFolder, &result.imported)
            == Step::Stop)
            return result;
    }
    m_view.closeProgress();
    m_view.tell(BoxIcon::Information,
                QStringLiteral("考生%1个，共导入照片%2张！").arg(result.candidates).arg(result.imported), {});
    return result;
}

bool PhotoLookupImport::readLookup(RowSource& source)
{
    // Cleared first, so a failed read leaves no names from an earlier run.
    m_lookup.clear();
    QString error;
    std::optional<SourceTable> table;
    if (source.open(&error))
        table = source.read(RowSource::Read::Copy, &error);
    // Without a table both indexes stay -1, and *error keeps the source's own reason from open()
    // or read().
    const int examCode = table ? table->columnIndex(QStringLiteral("examcode")) : -1;
    const int photo = table ? table->columnIndex(QStringLiteral("stu_pic0")) : -1;
    // Only a table that was read but lacks a column gets this text in place of the source's.
    if (table && (examCode < 0 || photo < 0))
        error = QStringLiteral("表ksxx中缺少字段examcode或stu_pic0");
    if (examCode < 0 || photo < 0) {
        abandon(QStringLiteral("无法读取照片对照数据库：") + error);
        return false;
    }
    // The first row of an exam number counts.
    for (const QVariantList& row : table->rows) {
        // A row with no exam number can never match a candidate and is skipped; for two rows "A1"
        // then "a1", the first row's stu_pic0 is kept.
        if (row[examCode].isNull())
            continue;
        const QString key = lookupKey(nullToEmpty(row[examCode]));
        if (!m_lookup.contains(key))
            m_lookup.insert(key, row[photo]);
    }
    return true;
}

PhotoLookupImport::Step PhotoLookupImport::importOne(qint64 rowid, const QString& stuNo, const QString& stuPicDir,
                                                     const QString& sourceFolder, int* imported)
{
    const auto found = m_lookup.constFind(lookupKey(stuNo));
    // A candidate missing from the lookup gets a box and the run goes on.
    if (found == m_lookup.constEnd()) {
        m_view.tell(BoxIcon::Information, QStringLiteral("照片库中没有考生") + stuNo + QStringLiteral("信息!"), {});
        return Step::Next;
    }
    // The lookup names a file in the photo folder, nothing else.
    const QString stuPic = nullToEmpty(*found);
    QString fileName;
    QString error;
    // storedComponent() refuses names that are not a single plain file name; such a candidate
    // keeps its old stu_pic.
    if (!core::ProgramTree::storedComponent(stuPic, &fileName, &error)) {
        m_view.tell(BoxIcon::Warning,
                    QStringLiteral("照片库中考生%1的照片文件名“%2”无效：%3").arg(stuNo, stuPic, error), {});
        return Step::Next;
    }
    // stu_pic is stored before the photo file is looked for, so a candidate whose file is missing
    // still gets the new name.
    if (!m_db.exec(QStringLiteral("UPDATE student SET stu_pic=? WHERE rowid=?"), {stuPic, rowid})) {
        abandon(m_db.lastError());
        return Step::Stop;
    }

    // A sub-folder that could leave the photo folder counts as a missing photo.
    QStringList subFolder;
    const bool safeFolder = core::ProgramTree::splitSubFolder(stuPicDir, &subFolder, &error);
    const FolderIndex::Found source = m_folders.resolve(sourceFolder, {fileName});
    // A directory with the photo's name counts as missing, as does an unsafe sub-folder.
    if (!safeFolder || !source.exists || source.isDir) {
        m_view.tell(BoxIcon::Information, QStringLiteral("找不到考生") + stuNo + QStringLiteral("的照片——") + stuPic,
                    {});
        return Step::Next;
    }

    const QString picDir = m_tree.picDir();
    const FolderIndex::Found targetFolder = m_folders.resolve(picDir, subFolder);
    // Folders are made only when the index does not already know them.
    if (!targetFolder.exists && !makeFolders(m_folders, picDir, subFolder, &error)) {
        abandon(QStringLiteral("无法创建文件夹%1：%2").arg(targetFolder.path, error));
        return Step::Stop;
    }
    const FolderIndex::Found existing = m_folders.resolve(picDir, subFolder + QStringList{fileName});
    // An existing photo is overwritten under the name it has on disk; otherwise the name is built
    // from the resolved folder.
    const QString target = existing.exists ? existing.path : targetFolder.path + u'/' + fileName;
    // The operator may have picked the photo folder of the program itself:
    // the photo is already in place.
    const QString sourceFile = QFileInfo(source.path).canonicalFilePath();
    // Both paths are compared in canonical form, since the same file can be reached by two
    // spellings; the copy is skipped only when the two are one file.
    if (!existing.exists || sourceFile != QFileInfo(target).canonicalFilePath()) {
        if (!copyIntoPlace(source.path, target, &error)) {
            abandon(error);
            return Step::Stop;
        }
        // Telling the index of the new file lets a later candidate with the same photo name find
        // it as existing.
        if (!existing.exists)
            m_folders.added(targetFolder.path, fileName, false);
    }
    // Counted also when the photo was already in place and nothing was copied.
    ++*imported;
    return Step::Next;
}

void PhotoLookupImport::abandon(const QString& description)
{
    // The progress window is closed before the failure box, so the box is not hidden behind it.
    m_view.closeProgress();
    m_view.showFailure(description);
}

} // namespace importer
