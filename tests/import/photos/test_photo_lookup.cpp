/*
 * Runs the photo import against the candidate list that SetUp loads. It checks the boxes the
 * import shows, which photo files reach the program's photo folder, and which stu_pic values
 * change. Every run goes through importPhotos, which clears the recorded boxes first, so texts()
 * and view.shown() hold only that run's boxes. SetUp fills PhotoMark for each student before any
 * run, so a test can check that the import leaves the column alone. MemoryLookup hands rows
 * straight to the run overload that takes a RowSource.
 */
#include "import/import_fixture.h"

#include "import/AccessRowSource.h"
#include "import/CandidateListImport.h"
#include "import/ImportView.h"
#include "import/PhotoLookupImport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace importer;

namespace {

class PhotoLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loads the candidates from student.mdb; the ASSERT on an empty returned string stops the
        // test if that import reports an error.
        AccessRowSource source(importtest::listPath(QStringLiteral("student.mdb")));
        ASSERT_EQ(CandidateListImport(folder.db(), view).run(source, {{1, 30, 1, 2}, QStringLiteral("0801"), false}),
                  QString());
        // Sets each PhotoMark to 'mark ' followed by its stu_no, e.g. 'mark 0101002', so a later
        // count of rows that still match shows the photo import left the column untouched.
        folder.exec(QStringLiteral("UPDATE student SET PhotoMark='mark ' || stu_no"));
        // Drops the boxes the candidate import showed, so they never reach a test's texts().
        view.clearShown();
    }

    PhotoLookupResult importPhotos(const QString& source = importtest::photosFolder(),
                                   const QString& lookup = importtest::listPath(QStringLiteral("ksxx.mdb")))
    {
        view.clearShown();
        return PhotoLookupImport(folder.db(), folder.tree, view).run({source, lookup});
    }

    QStringList texts() const
    {
        QStringList list;
        for (const HeadlessImportView::Shown& shown : view.shown())
            list.append(shown.text);
        return list;
    }

    QStringList picFiles() const { return folder.picFiles(); }

    QString picOf(const QString& stuNo)
    {
        // value(0) gives an empty string when no student has that number.
        return folder.column(QStringLiteral("SELECT stu_pic FROM student WHERE stu_no=?"), {stuNo}).value(0);
    }

    core::ScriptedDialogs dialogs;
    importtest::ProgramFolder folder;
    HeadlessImportView view;
};

// Paths relative to the photo folder, subfolder ones included, as picFiles() is expected to list
// them after a full run.
const QStringList kCopied = {"320102200703150224.jpg", "320111200709090644.jpg", "320116200702051038.jpg",
                             "A01/320105200611200457.jpg", "B02/32011520070711138X.jpg"};

TEST_F(PhotoLookupTest, RenamesAndCopiesThePhotosTheLookupNames)
{
    // Typed without the final separator, the folder still finds the photos.
    for (const QString& source : {importtest::photosFolder(), importtest::photosFolder().chopped(1)}) {
        // chopped(1) removes the last character, the separator, so the second pass names the same
        // folder without it.
        SCOPED_TRACE(source.toStdString());
        const PhotoLookupResult result = importPhotos(source);
        // Of the seven candidates, 0101002 has no lookup row and the photo named for 0101006 is
        // missing, which leaves five copied.
        EXPECT_EQ(result.candidates, 7);
        EXPECT_EQ(result.imported, 5);
        EXPECT_EQ(texts(),
                  (QStringList{"真的要导入考生的照片吗？", "照片库中没有考生0101002信息!",
                               "找不到考生0101006的照片——320113200612300716.jpg", "考生7个，共导入照片5张！"}));
        EXPECT_EQ(view.shown().first().icon, BoxIcon::Question);
        EXPECT_EQ(view.shown().last().icon, BoxIcon::Information);
        EXPECT_FALSE(view.shown().last().overProgress);
        EXPECT_EQ(picFiles(), kCopied);
        // 0101002 keeps its earlier picture name, while 0101006 gets the lookup name even though
        // no file was copied for it.
        EXPECT_EQ(picOf(QStringLiteral("0101002")), QStringLiteral("0101002.jpg"));
        EXPECT_EQ(picOf(QStringLiteral("0101006")), QStringLiteral("320113200612300716.jpg"));
        EXPECT_EQ(picOf(QStringLiteral("0102002")), QStringLiteral("320116200702051038.jpg"));
        EXPECT_EQ(folder.column(QStringLiteral("SELECT count(*) FROM student WHERE PhotoMark='mark ' || stu_no")),
                  QStringList{"7"});
        // No progress window is left showing once the run has ended.
        EXPECT_FALSE(view.progressShown());
    }
}

TEST_F(PhotoLookupTest, StopsBeforeTheQuestionOnMissingEntries)
{
    // Each case pairs a source and a lookup path with the boxes expected before any question is
    // asked; an empty path shows nothing at all.
    const struct {
        QString source;
        QString lookup;
        QStringList shown;
    } cases[] = {
        {QString(), importtest::listPath(QStringLiteral("ksxx.mdb")), {}},
        {importtest::photosFolder(), QString(), {}},
        {folder.dir.filePath(QStringLiteral("none/")),
         importtest::listPath(QStringLiteral("ksxx.mdb")),
         {QStringLiteral("指定的目录不存在！")}},
        {importtest::photosFolder(),
         folder.dir.filePath(QStringLiteral("none.mdb")),
         {QStringLiteral("指定的照片对照数据库文件不存在！")}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(importPhotos(c.source, c.lookup).ran);
        EXPECT_EQ(texts(), c.shown);
    }
    // The queued answer says no to the question, so with both paths valid the run still stops
    // without copying files or changing stu_pic.
    view.queueAnswer(false);
    EXPECT_FALSE(importPhotos().ran);
    EXPECT_TRUE(picFiles().isEmpty());
    EXPECT_EQ(picOf(QStringLiteral("0101001")), QStringLiteral("0101001.jpg"));
}

// A lookup database without the table, or that is no database, ends the
// run with a box that comes after the busy window closed.
TEST_F(PhotoLookupTest, AnUnreadableLookupDatabaseEndsTheRun)
{
    const QString noTable = importtest::listPath(QStringLiteral("student.mdb"));
    const QString broken = folder.dir.filePath(QStringLiteral("broken.mdb"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x', which cannot be read as a database.
    file.write(QByteArray(4096, 'x'));
    file.close();
    for (const QString& lookup : {noTable, broken}) {
        EXPECT_FALSE(importPhotos(importtest::photosFolder(), lookup).ran);
        // Two boxes: the question first, then the Critical error.
        ASSERT_EQ(view.shown().size(), 2);
        EXPECT_EQ(view.shown().last().icon, BoxIcon::Critical);
        EXPECT_FALSE(view.shown().last().overProgress);
        EXPECT_FALSE(view.progressShown());
    }
    EXPECT_TRUE(picFiles().isEmpty());
}

// A lookup table in memory, for names no delivered file carries.
class MemoryLookup final : public RowSource {
public:
    // Each row is an examcode followed by a stu_pic0 value; open always succeeds, and every read
    // returns this same table whatever is asked.
    explicit MemoryLookup(QList<QVariantList> rows)
        : m_table{{QStringLiteral("examcode"), QStringLiteral("stu_pic0")}, std::move(rows)}
    {
    }
    const SourceRules& rules() const override { return m_rules; }
    bool open(QString*) override { return true; }
    std::optional<SourceTable> read(Read, QString*) override { return m_table; }

private:
    SourceTable m_table;
    SourceRules m_rules;
};

// A lookup name that is no plain file name changes neither the candidate
// nor any file, and the run goes on.
TEST_F(PhotoLookupTest, UnsafeLookupNamesAreRefused)
{
    ASSERT_TRUE(QDir().mkpath(folder.tree.picDir()));
    // The program's database file, which the parent-relative name points at; its size is compared
    // after the run.
    const QString victim = folder.tree.databaseFile();
    const qint64 size = QFileInfo(victim).size();
    // Three bad names (a parent-relative path, an absolute path and a null) should each raise one
    // Warning box; only the plain name for 0101005 is copied.
    MemoryLookup lookup({{"0101001", "../StuDB.dat"},
                         {"0101002", "/etc/passwd"},
                         {"0101003", QVariant()},
                         {"0101005", "320111200709090644.jpg"}});
    // The path passed still names the real lookup file, while the rows are given by lookup as the
    // second argument.
    const PhotoLookupResult result = PhotoLookupImport(folder.db(), folder.tree, view)
                                         .run({importtest::photosFolder(), importtest::listPath("ksxx.mdb")}, lookup);
    EXPECT_EQ(result.imported, 1);
    int refused = 0;
    for (const HeadlessImportView::Shown& shown : view.shown())
        refused += shown.icon == BoxIcon::Warning ? 1 : 0;
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(picOf(QStringLiteral("0101001")), QStringLiteral("0101001.jpg"));
    EXPECT_EQ(picOf(QStringLiteral("0101002")), QStringLiteral("0101002.jpg"));
    EXPECT_EQ(QFileInfo(victim).size(), size);
    EXPECT_EQ(picFiles(), QStringList{"320111200709090644.jpg"});
}

// The program's own photo folder picked as the source: the photo is already
// where it belongs and is neither deleted nor copied.
TEST_F(PhotoLookupTest, ThePhotoFolderItselfAsSourceKeepsThePhotos)
{
    ASSERT_TRUE(QDir().mkpath(folder.tree.picDir()));
    const QString own = folder.tree.picDir() + QStringLiteral("/320102200703150224.jpg");
    ASSERT_TRUE(QFile::copy(importtest::photosFolder() + QStringLiteral("320102200703150224.jpg"), own));
    const qint64 size = QFileInfo(own).size();
    // The source is the photo folder itself, with a trailing '/', so the source and the
    // destination of the one photo are the same file.
    const PhotoLookupResult result = importPhotos(folder.tree.picDir() + u'/');
    EXPECT_EQ(result.imported, 1);
    // An unchanged size shows the file was neither removed nor emptied by being copied over
    // itself.
    EXPECT_EQ(QFileInfo(own).size(), size);
    EXPECT_EQ(picFiles(), QStringList{"320102200703150224.jpg"});
}

} // namespace
