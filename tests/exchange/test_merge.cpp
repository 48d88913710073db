/*
 * Tests the merge of an exported candidate package into a second program folder. MergeFixture
 * exports two sessions from computer A through ExportFixture and opens a second delivered program
 * folder B that has a site, session and candidate of its own. Each run drives exchange::MergeRun
 * through a ScriptedMergeView, which answers questions from a list and records every box together
 * with whether the busy window was up and whether the work folder held anything. Helper methods
 * rebuild the package with edits or extra zip members, compare rows as sorted text, and compare
 * B's database file bytes to show that nothing was written. The tests cover the round trip,
 * refusals, hostile archive entries and table values, hostile databases, a reader process that
 * fails, interrupted merges finished from their MergeJournal record, photo flushing, and clearing
 * the work folder.
 */
#include "exchange/ExportFixture.h"

#include "core/busy/BusyRun.h"
#include "core/shell/WindowNames.h"
#include "exchange/MergeFinish.h"
#include "exchange/MergeJournal.h"
#include "exchange/MergeRun.h"
#include "exchange/PackageColumns.h"
#include "exchange/PackageDatabase.h"
#include "exchange/TestZip.h"
#include "exchange/ui/Frmsjhb.h"
#include "platform/archive/PackageExtract.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

namespace {

using core::MessageBox;

// Answers the merge's questions from a script (No once it runs out) and
// records every box it would have shown, with what was on the screen and in
// the work folder when it appeared.
class ScriptedMergeView : public exchange::MergeView {
public:
    // One recorded box. overBusy and workFolderFull are snapshots taken at the moment the box was
    // recorded, not read later.
    struct Box {
        QString title;
        QString text;
        bool question;
        bool overBusy;       // the busy window was still shown
        bool workFolderFull; // the work folder still held something
    };

    // The work folder path is only read when a box is recorded, to take the snapshot of whether it
    // holds entries.
    explicit ScriptedMergeView(QString workFolder)
        : m_workFolder(std::move(workFolder))
    {
    }

    // The box is recorded before an answer is taken. Answers are consumed from the front, so {Yes,
    // Yes, No} answers the first three questions in order. An answer other than Yes is still
    // consumed and gives false.
    bool ask(const QString& title, const QString& question) override
    {
        record(title, question, true);
        return !answers.isEmpty() && answers.takeFirst() == MessageBox::Yes;
    }
    // Failures and notices are recorded as non-question boxes, so boxesBeforeTheRunEnded checks
    // them for the busy window and the work folder.
    void showFailure(const QString& title, const QString& text) override { record(title, text, false); }
    void showNotice(const QString& title, const QString& text) override { record(title, text, false); }
    // busy is an append-only log and is never cleared by merge(), so it grows across runs within
    // one test. The flag set here is what record snapshots into Box::overBusy.
    void showBusy() override
    {
        busy.append(QStringLiteral("shown"));
        m_busyShown = true;
    }
    void closeBusy() override
    {
        busy.append(QStringLiteral("closed"));
        m_busyShown = false;
    }

    // Texts come in the order they were shown, without titles. Tests often check only last(),
    // which is the box the run ended with.
    QStringList texts() const
    {
        QStringList all;
        for (const Box& box : boxes)
            all.append(box.text);
        return all;
    }

    // The boxes with an OK button that appeared over the busy window or
    // beside what the run left in the work folder. Only the questions, which
    // the run waits for, come while it works.
    QStringList boxesBeforeTheRunEnded() const
    {
        QStringList early;
        for (const Box& box : boxes) {
            // A question may come over the busy window, because the run waits for its answer. Only
            // OK boxes shown while either condition still held count as early.
            if (!box.question && (box.overBusy || box.workFolderFull))
                early.append(box.text);
        }
        return early;
    }

    // answers is replaced and boxes is cleared at the start of each merge() call. Tests that drive
    // MergeRun directly set these themselves.
    QList<MessageBox::Button> answers;
    QList<Box> boxes;
    QStringList busy;

private:
    void record(const QString& title, const QString& text, bool question)
    {
        // Hidden entries count and . and .. do not. A work folder that does not exist lists
        // nothing, so it counts as empty.
        const bool full =
            !QDir(m_workFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty();
        boxes.append({title, text, question, m_busyShown, full});
    }

    QString m_workFolder;
    // Stays false until showBusy, so boxes shown before the run opens its busy window are not
    // marked.
    bool m_busyShown = false;
};

// Computer A (the fixture's program folder) exports two sessions of
// different code lengths with every kind of photo; computer B, with a site of
// its own and an unrelated session, merges the package.
class MergeFixture : public ExportFixture {
protected:
    void SetUp() override
    {
        // The base fixture must run first: it builds tree A and its database, which the rows and
        // files below go into.
        ExportFixture::SetUp();
        // The two session codes have different lengths, 4 and 8 characters. Both must survive as
        // folder names under paizhao and as rows.
        addSession(QStringLiteral("0101"));
        addSession(QStringLiteral("A0102003"));
        // The candidates differ in their optional values: one carries an ID number whose card
        // photo is written below, and the others carry padded folder values such as "   " and "
        // sub ".
        addCandidate(QStringLiteral("010100001"), QStringLiteral("0101"), QStringLiteral("p1.jpg"), {},
                     QStringLiteral("110101200001011234"));
        addCandidate(QStringLiteral("010100002"), QStringLiteral("0101"), QStringLiteral("p2.jpg"),
                     QStringLiteral("   "), {}, 2);
        addCandidate(QStringLiteral("A01020031"), QStringLiteral("A0102003"), QStringLiteral("p3.jpg"),
                     QStringLiteral(" sub "), {}, 3);
        // No file is written for gone.jpg, so this candidate's photo name has no file behind it.
        addCandidate(QStringLiteral("A01020032"), QStringLiteral("A0102003"), QStringLiteral("gone.jpg"), {}, {}, 1);
        testsupport::writeFile(tree.root() + QStringLiteral("/data/pic/p1.jpg"), "p1");
        testsupport::writeFile(tree.root() + QStringLiteral("/data/pic/p2.jpg"), "p2");
        // p3 sits under pic/sub. The round trip expects it at data/pic/sub/p3.jpg on B.
        testsupport::writeFile(tree.root() + QStringLiteral("/data/pic/sub/p3.jpg"), "p3");
        testsupport::writeFile(tree.root() + QStringLiteral("/data/cardPic/110101200001011234.jpg"), "card");
        // The photos are added out of name order, 00000002 before 00000001. The round trip
        // compares the max(photo_id) row per candidate, so this checks that the merge keeps the
        // insertion order rather than sorting by name.
        addPhoto(QStringLiteral("010100001"), QStringLiteral("0101"), QStringLiteral("07-00000002.jpg"));
        addPhoto(QStringLiteral("010100001"), QStringLiteral("0101"), QStringLiteral("07-00000001.jpg"));
        addPhoto(QStringLiteral("010100002"), QStringLiteral("0101"), QStringLiteral("07-00000003.jpg"));
        addPhoto(QStringLiteral("A01020031"), QStringLiteral("A0102003"), QStringLiteral("照片一.jpg"));
        // The first candidate gets two log rows, so the status table does not hold one row per
        // candidate.
        addLogRow(QStringLiteral("010100001"), 4);
        addLogRow(QStringLiteral("010100001"), 2);
        addLogRow(QStringLiteral("A01020031"), 3);
        // On failure, the texts of the boxes shown during the export explain why.
        ASSERT_TRUE(exportSessions({QStringLiteral("0101"), QStringLiteral("A0102003")}))
            << boxTexts().join(u'|').toStdString();
        // Forgets the boxes shown during the export, so the global boxTexts() starts empty for the
        // tests that use it.
        MessageBox::clearShown();

        // B is a second delivered program folder under the same temporary dir, with its own
        // database and work folder.
        contextB = testsupport::openDeliveredProgramFolder(treeB);
        ASSERT_TRUE(contextB);
        // B already has site 4401 with computer number 01. The package's site row carries computer
        // 07, and the first merge asks no site question, so a site is matched with its computer
        // number.
        execB(QStringLiteral(
            "INSERT INTO unit(examunit_no, examunit_name, examunit_computer_no) VALUES('4401','第一考点','01')"));
        // B's own session, candidate, photo row, status row and picture file. ownRowsOfB watches
        // these rows, and b1.jpg must survive every finishing of a merge.
        execB(QStringLiteral("INSERT INTO class(cls_no, cls_name) VALUES('0555','本机场次')"));
        execB(QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_name, stu_pic) VALUES('055500001','0555','李四',"
                             "'b1.jpg')"));
        execB(QStringLiteral("INSERT INTO photo(stu_no, photo_time, photo_name) VALUES('055500001','t','01-1.jpg')"));
        execB(QStringLiteral("INSERT INTO status(stu_no, stu_status, sta_modi_time) VALUES('055500001',4,'t')"));
        testsupport::writeFile(treeB.root() + QStringLiteral("/data/pic/b1.jpg"), "b1");
    }

    // Valid only while contextB holds a database. One test resets and reopens it.
    core::db::Database& dbB() { return *contextB->database; }

    void execB(const QString& sql, const QVariantList& params = {})
    {
        // ASSERT inside a void helper returns only from this helper, not from the test, so later
        // lines of the caller still run after a failure.
        ASSERT_TRUE(dbB().exec(sql, params)) << dbB().lastError().toStdString();
    }

    // Each call builds a fresh MergeRun over B with the script given. Default-constructed limits
    // stand for the run's defaults.
    bool merge(const QString& package, bool overwrite, const QList<MessageBox::Button>& answers,
               const platform::archive::ExtractLimits& limits = {}, const exchange::PackageLimits& tables = {})
    {
        mergeView.answers = answers;
        mergeView.boxes.clear();
        exchange::MergeRun run(*contextB, mergeView);
        run.setExtractLimits(limits);
        run.setPackageLimits(tables);
        const bool done = run.run(package, overwrite);
        // Read after the run, because skipped() reports what that run left out.
        skipped = run.skipped();
        // Whatever the end, no box with an OK button comes before the busy
        // window is closed and the work folder emptied.
        EXPECT_EQ(mergeView.boxesBeforeTheRunEnded(), QStringList());
        return done;
    }

    QStringList mergeBoxes() const { return mergeView.texts(); }

    // Nothing of any package is left in the work folder.
    bool workFolderEmpty() const
    {
        // Lists hidden entries too, so a left-behind dotfile makes the folder count as not empty.
        return QDir(treeB.tmpDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty();
    }

    // Rows of a table as sorted text lines, for comparing as multisets.
    static QStringList rowsOf(core::db::Database& db, const QString& sql)
    {
        QStringList lines;
        // A failed query counts as a test failure and gives no lines, through value_or.
        const auto rows = db.query(sql);
        EXPECT_TRUE(rows) << db.lastError().toStdString();
        for (const QVariantList& row : rows.value_or(core::db::Rows{}).values) {
            QStringList cells;
            for (const QVariant& cell : row)
                cells.append(cell.isNull() ? QStringLiteral("<null>") : cell.toString());
            lines.append(cells.join(u'|'));
        }
        // Sorting makes row order irrelevant while keeping duplicates, so two tables compare equal
        // only when they hold the same rows the same number of times.
        lines.sort();
        return lines;
    }

    QStringList candidateRows(core::db::Database& db, const QString& table, const QStringList& columns)
    {
        // Limited to A's four candidate numbers, so B's own candidate is left out. Only the
        // columns a package carries, via columnList, are compared, so local-only columns such as
        // row ids can differ.
        return rowsOf(db,
                      QStringLiteral("SELECT %1 FROM [%2] WHERE stu_no IN ('010100001','010100002','A01020031',"
                                     "'A01020032')")
                          .arg(exchange::columnList(columns), table));
    }

    QStringList ownRowsOfB()
    {
        QStringList rows;
        // Each table's rows are sorted on their own and then concatenated, so the unit rows always
        // come last in the list.
        for (const QString& table : {QStringLiteral("student"), QStringLiteral("photo"), QStringLiteral("status")})
            rows += rowsOf(dbB(), QStringLiteral("SELECT * FROM [%1] WHERE stu_no='055500001'").arg(table));
        rows += rowsOf(dbB(), QStringLiteral("SELECT * FROM unit"));
        return rows;
    }

    // The whole database file. Equal bytes before and after show that a refused or rolled-back run
    // left no trace in it.
    QByteArray databaseBytesOfB() const { return testsupport::readFile(treeB.databaseFile()); }

    // The package unpacked, changed by edit, and zipped again (deflated) with
    // extra members written as they are given.
    QString rebuiltPackage(const std::function<void(const QString& folder)>& edit,
                           const QList<testzip::Member>& extra = {})
    {
        const QString folder = dir.path() + QStringLiteral("/unpacked");
        // Removed first, so files from an earlier rebuild in the same test do not leak into this
        // one.
        QDir(folder).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(folder));
        QString error;
        // The unpacking is given the package's four top-level names: the database file and the
        // three photo folders.
        EXPECT_EQ(platform::archive::extractArchive(packageFile(), folder,
                                                    {QStringLiteral("outdb.dat"), QStringLiteral("paizhao"),
                                                     QStringLiteral("pic"), QStringLiteral("cardpic")},
                                                    {}, &error),
                  platform::archive::ExtractResult::Done)
            << error.toStdString();
        // Callers pass {} when they only want to add extra members.
        if (edit)
            edit(folder);
        QList<testzip::Member> members;
        for (const QString& entry : tree_of(folder)) {
            testzip::Member member{entry.toUtf8(), {}};
            // Entries ending in '/' are folders and are stored without data. Names go into the zip
            // as UTF-8, so the non-ASCII photo name keeps its bytes.
            if (!entry.endsWith(u'/'))
                member.data = testsupport::readFile(folder + u'/' + entry);
            members.append(member);
        }
        // The counter gives each rebuild its own file, so packages built earlier in a test stay
        // valid while later ones are made.
        const QString out = dir.path() + QStringLiteral("/rebuilt-%1.dat").arg(++rebuilt);
        // Extra members are appended after the unpacked ones, exactly as given, so hostile names
        // and sizes reach the archive unchanged.
        testsupport::writeFile(out, testzip::build(members + extra));
        return out;
    }

    // The package with its database changed by sql.
    QString packageWithSql(const QStringList& statements)
    {
        // Opens the unpacked database with an empty password and runs the statements in order. An
        // ASSERT failure returns only from the lambda, and the rebuild still goes on.
        return rebuiltPackage([&statements](const QString& folder) {
            QString error;
            auto db = core::db::Database::open(folder + QStringLiteral("/outdb.dat"), QString(), &error);
            ASSERT_TRUE(db) << error.toStdString();
            for (const QString& sql : statements)
                ASSERT_TRUE(db->exec(sql)) << db->lastError().toStdString();
        });
    }

    QString bPath(const QString& relative) const { return treeB.root() + u'/' + relative; }

    // Members are initialised in declaration order, so treeB must stay declared before mergeView,
    // whose constructor reads treeB.tmpDir().
    core::ProgramTree treeB{dir.path() + QStringLiteral("/b/program")};
    std::unique_ptr<core::AppContext> contextB;
    // The view watches B's work folder, the folder the merge unpacks into.
    ScriptedMergeView mergeView{treeB.tmpDir()};
    QStringList skipped;
    // Shared by every rebuild in one test, so the file names never repeat.
    int rebuilt = 0;
};

// The eight files A's package carries, relative to a program root. The program keeps card photos
// in cardPic, while the package names that folder cardpic.
const QStringList kCarriedFiles = {
    QStringLiteral("data/pic/p1.jpg"),
    QStringLiteral("data/pic/p2.jpg"),
    QStringLiteral("data/pic/sub/p3.jpg"),
    QStringLiteral("data/cardPic/110101200001011234.jpg"),
    QStringLiteral("data/paizhao/0101/07-00000001.jpg"),
    QStringLiteral("data/paizhao/0101/07-00000002.jpg"),
    QStringLiteral("data/paizhao/0101/07-00000003.jpg"),
    QStringLiteral("data/paizhao/A0102003/照片一.jpg"),
};

TEST_F(MergeFixture, RoundTripTakesOverEverythingAndAgainAddsNothing)
{
    // Taken before the merge, to show that B's own candidate rows come through unchanged.
    const QStringList ownBefore = ownRowsOfB();
    // One Yes, for the confirmation. Site and sessions are new to B, so nothing else is asked.
    ASSERT_TRUE(merge(packageFile(), false, {MessageBox::Yes})) << mergeBoxes().join(u'|').toStdString();
    // Exactly two boxes: the confirmation question and the final notice with a count of 4, one for
    // each candidate A exported.
    EXPECT_EQ(
        mergeBoxes(),
        QStringList({QStringLiteral("您确定要导入考生数据包吗？"), QStringLiteral("考生数据导入完毕！共导入4人。")}));
    // The busy window is shown once and closed once.
    EXPECT_EQ(mergeView.busy, QStringList({QStringLiteral("shown"), QStringLiteral("closed")}));
    // Even the candidate whose gone.jpg has no file is taken over without a skip.
    EXPECT_TRUE(skipped.isEmpty()) << skipped.join(u'|').toStdString();

    // B gains a row for site 4401 from computer 07 beside its own row for computer 01.
    EXPECT_EQ(rowsOf(dbB(),
                     QStringLiteral("SELECT examunit_no, examunit_name, examunit_computer_no FROM unit "
                                    "WHERE examunit_computer_no='07'")),
              QStringList{QStringLiteral("4401|第一考点|07")});
    EXPECT_EQ(rowsOf(dbB(), QStringLiteral("SELECT cls_no, cls_name FROM class WHERE cls_no<>'0555'")),
              QStringList({QStringLiteral("0101|场次0101"), QStringLiteral("A0102003|场次A0102003")}));
    EXPECT_EQ(candidateRows(dbB(), QStringLiteral("student"), exchange::kPackageStudentColumns),
              candidateRows(db(), QStringLiteral("student"), exchange::kPackageStudentColumns));
    EXPECT_EQ(candidateRows(dbB(), QStringLiteral("photo"), exchange::kPackagePhotoColumns),
              candidateRows(db(), QStringLiteral("photo"), exchange::kPackagePhotoColumns));
    EXPECT_EQ(candidateRows(dbB(), QStringLiteral("status"), exchange::kPackageStatusColumns),
              candidateRows(db(), QStringLiteral("status"), exchange::kPackageStatusColumns));
    // The newest photo row of each candidate, by photo_id. This holds only if the merge inserts
    // each candidate's photos in A's order.
    const QString latest =
        QStringLiteral("SELECT stu_no, photo_name FROM photo WHERE photo_id IN (SELECT max(photo_id) FROM photo "
                       "GROUP BY stu_no)");
    // B's own candidate is left out, because its photo has no counterpart in A.
    EXPECT_EQ(rowsOf(dbB(), latest + QStringLiteral(" AND stu_no<>'055500001'")), rowsOf(db(), latest));
    // Each carried file arrives on B byte for byte.
    for (const QString& file : kCarriedFiles)
        EXPECT_EQ(testsupport::readFile(bPath(file)), testsupport::readFile(tree.root() + u'/' + file))
            << file.toStdString();
    // The last element of ownBefore is B's unit row, since unit rows come last. The site table
    // gains the 07 row, so only the student, photo and status rows before it are compared.
    EXPECT_EQ(ownRowsOfB().mid(0, ownBefore.size() - 1), ownBefore.mid(0, ownBefore.size() - 1));
    EXPECT_TRUE(workFolderEmpty());

    // Again: the site and the sessions are known; nothing is added.
    const QStringList afterFirst = rowsOf(dbB(), QStringLiteral("SELECT * FROM photo"))
        + rowsOf(dbB(), QStringLiteral("SELECT * FROM status"))
        + rowsOf(dbB(), QStringLiteral("SELECT * FROM student"));
    // Yes to the confirmation, Yes to the site question that is now asked, then No to both session
    // questions. The run still succeeds, with 0 imported.
    ASSERT_TRUE(merge(packageFile(), false, {MessageBox::Yes, MessageBox::Yes, MessageBox::No, MessageBox::No}));
    EXPECT_EQ(mergeBoxes(),
              QStringList({QStringLiteral("您确定要导入考生数据包吗？"),
                           QStringLiteral("4401号考点的数据已经存在,是否继续导入?"),
                           QStringLiteral("0101号场次已经存在,是否继续导入？"),
                           QStringLiteral("A0102003号场次已经存在,是否继续导入？"),
                           QStringLiteral("考生数据导入完毕！共导入0人。")}));
    // The site question's title, checked as it stands.
    EXPECT_EQ(mergeView.boxes.at(1).title, QStringLiteral("Canddatora"));
    EXPECT_EQ(rowsOf(dbB(), QStringLiteral("SELECT * FROM photo"))
                  + rowsOf(dbB(), QStringLiteral("SELECT * FROM status"))
                  + rowsOf(dbB(), QStringLiteral("SELECT * FROM student")),
              afterFirst);

    // Stamps still hold on B: its own export of the merged sessions warns of nothing.
    MessageBox::queueAnswer(MessageBox::Yes);
    // The export on B uses its own RecordingView. The queued Yes goes to the global MessageBox,
    // which the export asks through.
    RecordingView viewB(treeB.tmpDir());
    ASSERT_TRUE(exchange::ExportRun(*contextB, viewB).run({QStringLiteral("0101"), QStringLiteral("A0102003")}))
        << boxTexts().join(u'|').toStdString();
    // An empty filter result means that no logged line carries the candidate text the export would
    // use for a warning.
    EXPECT_TRUE(viewB.log.filter(QStringLiteral("考生")).isEmpty()) << viewB.log.join(u'|').toStdString();
}

TEST_F(MergeFixture, RefusalsAndFailuresLeaveTheMainDatabaseAsItWas)
{
    // A first full merge, so the cases below meet a known site and known sessions. before is taken
    // after it.
    ASSERT_TRUE(merge(packageFile(), false, {MessageBox::Yes}));
    const QByteArray before = databaseBytesOfB();
    // A file that is not an archive at all.
    testsupport::writeFile(dir.path() + QStringLiteral("/text.dat"), "no archive at all");
    const QString withoutPaizhao =
        rebuiltPackage([](const QString& folder) { QDir(folder + QStringLiteral("/paizhao")).removeRecursively(); });
    // status is replaced by a two-column table, so the package's status table has the wrong
    // structure.
    const QString brokenTable = rebuiltPackage([](const QString& folder) {
        QString error;
        auto package = core::db::Database::open(folder + QStringLiteral("/outdb.dat"), QString(), &error);
        ASSERT_TRUE(package);
        ASSERT_TRUE(package->exec(QStringLiteral("DROP TABLE status")));
        ASSERT_TRUE(package->exec(QStringLiteral("CREATE TABLE status(sta_id INTEGER PRIMARY KEY, stu_no TEXT)")));
    });
    // The database member replaced by plain text. It gets the same box as a missing database.
    const QString notSqlite = rebuiltPackage(
        [](const QString& folder) { testsupport::writeFile(folder + QStringLiteral("/outdb.dat"), "no database"); });
    struct Case {
        QString package;
        QList<MessageBox::Button> answers;
        QString lastBox;
    };
    // Each case is a package, a script of answers, and the start of the last box. {No} refuses the
    // confirmation itself, so that question is the last box. {Yes, No} refuses the site question,
    // which is asked because of the first merge.
    const QList<Case> cases = {
        {dir.path() + QStringLiteral("/text.dat"), {MessageBox::Yes}, QStringLiteral("找不到考生数据库！")},
        {notSqlite, {MessageBox::Yes}, QStringLiteral("找不到考生数据库！")},
        {withoutPaizhao, {MessageBox::Yes}, QStringLiteral("找不到考生照片文件夹！")},
        {dir.path() + QStringLiteral("/none.dat"),
         {MessageBox::Yes},
         QStringLiteral("找不到考生数据包，请检查指定路径是否正确")},
        {packageFile(), {MessageBox::No}, QStringLiteral("您确定要导入考生数据包吗？")},
        {packageFile(), {MessageBox::Yes, MessageBox::No}, QStringLiteral("4401号考点的数据已经存在,是否继续导入?")},
        // Found by the reader before anything is asked.
        {brokenTable, {MessageBox::Yes}, QStringLiteral("数据库格式错误！数据包中status表的结构不对（")},
    };
    for (const Case& c : cases) {
        // Overwrite is on in every case, so even the mode that replaces files must write nothing.
        EXPECT_FALSE(merge(c.package, true, c.answers)) << c.lastBox.toStdString();
        ASSERT_FALSE(mergeBoxes().isEmpty());
        // startsWith, because some texts append details, as with the broken table.
        EXPECT_TRUE(mergeBoxes().last().startsWith(c.lastBox)) << mergeBoxes().join(u'|').toStdString();
        EXPECT_EQ(databaseBytesOfB(), before) << c.lastBox.toStdString();
        EXPECT_TRUE(workFolderEmpty()) << c.lastBox.toStdString();
    }

    // Another long run holds the claim: the merge does not start.
    {
        // While another BusyRun holds the claim, the merge shows only the refusal text. It asks
        // not even the confirmation, so there is exactly one box.
        core::BusyRun other(QStringLiteral("数据导出"));
        ASSERT_TRUE(other.claimed());
        EXPECT_FALSE(merge(packageFile(), true, {MessageBox::Yes}));
        EXPECT_EQ(mergeBoxes(), QStringList{core::BusyRun::refusalText()});
        // Checked inside the block, while the claim is still held.
        EXPECT_EQ(databaseBytesOfB(), before);
    }

    // The sessions are cleared, then writing the log fails: all is rolled
    // back.
    execB(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON status BEGIN SELECT RAISE(ABORT, '拒绝'); END"));
    // Creating the trigger changed the file, so the reference bytes are taken again after it. The
    // trigger aborts every insert into status.
    const QByteArray withTrigger = databaseBytesOfB();
    // Four Yes answers get past the confirmation, the site and both session questions. With
    // overwrite on, the sessions are cleared and then the status insert fails.
    EXPECT_FALSE(merge(packageFile(), true, {MessageBox::Yes, MessageBox::Yes, MessageBox::Yes, MessageBox::Yes}));
    // The trigger's own message follows the error prefix.
    EXPECT_EQ(mergeBoxes().last(), QStringLiteral("数据导入错误！拒绝")) << mergeBoxes().join(u'|').toStdString();
    // Equal bytes show that the clearing of the sessions was rolled back along with the failed
    // insert.
    EXPECT_EQ(databaseBytesOfB(), withTrigger);
    EXPECT_TRUE(workFolderEmpty());
}

TEST_F(MergeFixture, HostileEntriesRefuseThePackageAndWriteNothingOutside)
{
    const QByteArray before = databaseBytesOfB();
    // Each member tries to leave the work folder in a different way: a leading .., an absolute
    // name, a .. after a real folder, an entry named pic/link whose data is an absolute path, and
    // backslash-separated .. parts.
    const QList<testzip::Member> hostile = {
        {"../x", "x"},
        {"/abs", "x"},
        {"pic/../../x", "x"},
        {"pic/link", "/etc/passwd", false, true},
        {"paizhao/a\\..\\..\\x", "x"},
    };
    for (const testzip::Member& entry : hostile) {
        // One package per hostile member, each rebuilt from the intact package plus that member.
        const QString package = rebuiltPackage({}, {entry});
        EXPECT_FALSE(merge(package, true, {MessageBox::Yes}));
        // Exactly two boxes: the confirmation, then the extraction failure, so the refusal comes
        // before any site or session question.
        ASSERT_EQ(mergeBoxes().size(), 2) << mergeBoxes().join(u'|').toStdString();
        EXPECT_TRUE(mergeBoxes().last().startsWith(QStringLiteral("文件解压缩失败！ "))) << entry.name.toStdString();
        // The failure text carries a reason after its prefix.
        EXPECT_GT(mergeBoxes().last().size(), QStringLiteral("文件解压缩失败！ ").size());
        EXPECT_EQ(databaseBytesOfB(), before) << entry.name.toStdString();
        // These are places the hostile names could have reached outside the work folder.
        EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/b/x")));
        EXPECT_FALSE(QFileInfo::exists(treeB.root() + QStringLiteral("/x")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/abs")));
        // What was unpacked before the refusal is gone again.
        EXPECT_TRUE(workFolderEmpty()) << entry.name.toStdString();
    }
    // After every refusal, none of A's files has reached B's photo folders.
    for (const QString& file : kCarriedFiles)
        EXPECT_FALSE(QFileInfo::exists(bPath(file))) << file.toStdString();

    // A member whose data no longer matches its checksum.
    const QString stored = rebuiltPackage([](const QString& folder) {
        // Distinctive bytes, so the member's data can be found in the archive. The assertion below
        // needs them to appear there as written.
        testsupport::writeFile(folder + QStringLiteral("/pic/p1.jpg"), "stored photo bytes");
    });
    QByteArray damaged = testsupport::readFile(stored);
    const qsizetype photo = damaged.indexOf("stored photo bytes");
    ASSERT_GT(photo, 0);
    // One byte inside the member's data is flipped, so the data no longer matches the member's
    // checksum.
    damaged[photo + 3] = char(damaged.at(photo + 3) ^ 0x55);
    const QString damagedPackage = dir.path() + QStringLiteral("/damaged.dat");
    testsupport::writeFile(damagedPackage, damaged);
    EXPECT_FALSE(merge(damagedPackage, true, {MessageBox::Yes}));
    EXPECT_TRUE(mergeBoxes().last().startsWith(QStringLiteral("文件解压缩失败！ ")))
        << mergeBoxes().join(u'|').toStdString();
    EXPECT_EQ(databaseBytesOfB(), before);

    // Limits of entries and of unpacked bytes.
    for (const auto& limits :
         {platform::archive::ExtractLimits{5, qint64(1) << 40}, platform::archive::ExtractLimits{200000, 1000}}) {
        EXPECT_FALSE(merge(packageFile(), true, {MessageBox::Yes}, limits));
        EXPECT_TRUE(mergeBoxes().last().startsWith(QStringLiteral("文件解压缩失败！ ")))
            << mergeBoxes().join(u'|').toStdString();
        EXPECT_EQ(databaseBytesOfB(), before);
    }
}

TEST_F(MergeFixture, HostileNamesInTheTablesAreSkippedAndReported)
{
    // Seven hostile rows: a session number with .., a picture name that escapes, an absolute
    // picture folder, a session reference that escapes, an ID number that escapes, a photo name
    // that escapes, and a photo of a candidate who does not exist.
    const QString package = rebuiltPackage([](const QString& folder) {
        QString error;
        auto db = core::db::Database::open(folder + QStringLiteral("/outdb.dat"), QString(), &error);
        ASSERT_TRUE(db);
        for (const QString& sql : {
                 QStringLiteral("INSERT INTO class(cls_no, cls_name) VALUES('../x','坏')"),
                 QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_pic) VALUES('E1','0101','../../evil.jpg')"),
                 QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_pic, stu_picdir) VALUES('E2','0101','e.jpg',"
                                "'/abs')"),
                 QStringLiteral("INSERT INTO student(stu_no, cls_no) VALUES('E3','../../x')"),
                 QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_id_no) VALUES('E4','0101','../../x')"),
                 QStringLiteral("INSERT INTO photo(stu_no, photo_name) VALUES('010100002','../../../y.jpg')"),
                 QStringLiteral("INSERT INTO photo(stu_no, photo_name) VALUES('nobody','07-9.jpg')"),
             })
            ASSERT_TRUE(db->exec(sql)) << db->lastError().toStdString();
    });
    // The merge succeeds. Hostile rows are left out one by one rather than refusing the package.
    ASSERT_TRUE(merge(package, false, {MessageBox::Yes})) << mergeBoxes().join(u'|').toStdString();
    // The skipped items add up to 7: the session, candidates E1 to E3, E4's card photo, and the
    // two photo rows.
    EXPECT_EQ(skipped.size(), 7) << skipped.join(u'|').toStdString();
    // 5 imported: A's four candidates plus E4, who is kept without a card photo.
    EXPECT_TRUE(mergeBoxes().last().startsWith(QStringLiteral("考生数据导入完毕！共导入5人。\n以下7项数据未导入：")));
    // The candidate with an unsafe ID number is taken over without a card photo.
    EXPECT_TRUE(skipped.contains(QStringLiteral("考生E4的身份证照片：身份证号不能用作文件名")))
        << skipped.join(u'|').toStdString();
    // Of E1 to E4, only E4 lands in B.
    EXPECT_EQ(dbB().scalar(QStringLiteral("SELECT count(*) FROM student WHERE stu_no LIKE 'E%'")).toInt(), 1);
    EXPECT_FALSE(QFileInfo::exists(treeB.root() + QStringLiteral("/x.jpg")));
    EXPECT_EQ(dbB().scalar(QStringLiteral("SELECT count(*) FROM class WHERE cls_no='../x'")).toInt(), 0);
    EXPECT_EQ(dbB()
                  .scalar(QStringLiteral("SELECT count(*) FROM photo WHERE photo_name LIKE '%y.jpg' OR "
                                         "stu_no='nobody'"))
                  .toInt(),
              0);
    // The package's good files still arrive despite the skipped rows.
    for (const QString& file : kCarriedFiles)
        EXPECT_TRUE(QFileInfo::exists(bPath(file))) << file.toStdString();
}

// Each of these would have run for minutes or for ever, or filled the disk:
// each is refused, and the database and the work folder are left as they were.
TEST_F(MergeFixture, HostileDatabasesAndMembersAreRefusedAndLeaveNothingBehind)
{
    // A recursive query with no end. It is used below to make views that read forever or return a
    // huge number of rows.
    const QString endless = QStringLiteral("WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) ");
    // Moves the real table aside, so that a view can take its name and still read the real rows.
    const QString rename = QStringLiteral("ALTER TABLE %1 RENAME TO %1_data");
    // 16 MiB of one byte compresses to very little, so the member can be small in the archive but
    // large when unpacked.
    const QByteArray inflated(16 * 1024 * 1024, 'z');
    struct Case {
        QString what;
        QString package;
        QString box;
        exchange::PackageLimits tables;
    };
    // The first five kinds are refused by what the package holds: views, a trigger, and tables
    // over the row limits in tables. The package has 4 candidates against a limit of 3, and 4
    // photo rows against a limit of 2.
    const QList<Case> cases = {
        {QStringLiteral("a student view of 30 million rows"),
         packageWithSql({rename.arg(QStringLiteral("student")),
                         QStringLiteral("CREATE VIEW student AS ") + endless
                             + QStringLiteral("SELECT s.* FROM r, student_data s WHERE x < 10000000")}),
         QStringLiteral("数据库格式错误！数据包中的student是视图，不是数据表")},
        {QStringLiteral("a unit view over an endless query"),
         packageWithSql({rename.arg(QStringLiteral("unit")),
                         QStringLiteral("CREATE VIEW unit AS ") + endless
                             + QStringLiteral("SELECT u.* FROM r, unit_data u WHERE x < 0")}),
         QStringLiteral("数据库格式错误！数据包中的unit是视图，不是数据表")},
        {QStringLiteral("a trigger"),
         packageWithSql({QStringLiteral("CREATE TRIGGER t AFTER INSERT ON photo BEGIN DELETE FROM photo; END")}),
         QStringLiteral("数据库格式错误！数据包的数据库含有触发器t")},
        {QStringLiteral("more candidates than allowed"),
         packageFile(),
         QStringLiteral("数据库格式错误！数据包中student表的记录超过3条"),
         {3, 1000, 30000}},
        {QStringLiteral("more photo rows than allowed"),
         packageFile(),
         QStringLiteral("数据库格式错误！数据包中photo表的记录超过2条"),
         {1000, 2, 30000}},
        {QStringLiteral("a value of 2 MB"),
         packageWithSql({QStringLiteral("UPDATE student SET stu_name=zeroblob(2097152)")}),
         QStringLiteral("数据库格式错误！数据包中student表的数据过长（")},
        {QStringLiteral("a database cut short"), rebuiltPackage([](const QString& folder) {
             const QString database = folder + QStringLiteral("/outdb.dat");
             // Halving the database file cuts off its later pages.
             ASSERT_TRUE(QFile::resize(database, QFileInfo(database).size() / 2));
         }),
         QStringLiteral("数据库格式错误！数据包的数据库已损坏（")},
        {QStringLiteral("a member declaring 1000 MiB"),
         rebuiltPackage({}, {{"pic/big.jpg", "small", true, false, quint64(1000) << 20}}),
         QStringLiteral("文件解压缩失败！ 压缩包中的文件pic/big.jpg超过")},
        {QStringLiteral("a member inflating past what it declares"),
         rebuiltPackage({}, {{"pic/big.jpg", inflated, true, false, 1000}}),
         QStringLiteral("文件解压缩失败！ 压缩包中的文件pic/big.jpg解压后超过其声明的大小")},
    };
    // Taken after all packages are built. Building them touches only the temporary dir, not B.
    const QByteArray before = databaseBytesOfB();
    for (const Case& c : cases) {
        // The run's default extract limits, with table limits per case. Cases without tables pass
        // default PackageLimits.
        EXPECT_FALSE(merge(c.package, true, {MessageBox::Yes}, {}, c.tables)) << c.what.toStdString();
        EXPECT_TRUE(mergeBoxes().last().startsWith(c.box)) << mergeBoxes().join(u'|').toStdString();
        EXPECT_EQ(databaseBytesOfB(), before) << c.what.toStdString();
        EXPECT_TRUE(workFolderEmpty()) << c.what.toStdString();
    }
}

// The package database as the export writes it (SQLCipher) for 300
// candidates with two photos and two verdicts each, then 16 bytes of the
// student key index changed. fuzz/package/make_database_seeds.sh makes the
// same file.
void damageStudentIndex(const QString& database)
{
    QString error;
    // Opens the file the caller copied from the package template, with an empty password.
    auto db = core::db::Database::open(database, QString(), &error);
    ASSERT_TRUE(db) << error.toStdString();
    // One site and two sessions. BEGIN starts one transaction for the bulk inserts that follow.
    QStringList statements = {
        QStringLiteral("INSERT INTO unit VALUES('4401','第一考点','07')"),
        QStringLiteral("INSERT INTO class(cls_no,cls_name,examunit_no) VALUES('0101','场次0101','4401')"),
        QStringLiteral("INSERT INTO class(cls_no,cls_name,examunit_no) VALUES('0102','场次0102','4401')"),
        QStringLiteral("BEGIN"),
    };
    for (int i = 0; i < 300; ++i) {
        // The candidate number is 0101 followed by the index in five digits; for example, i = 7
        // gives 010100007. The ID number ends in the same five digits.
        const QString no = QStringLiteral("0101%1").arg(i, 5, 10, QChar(u'0'));
        statements.append(QStringLiteral("INSERT INTO student(stu_no,stu_sno,stu_name,stu_sex,stu_id_no,stu_pic,"
                                         "stu_picdir,cls_no,examunit_no,stu_status,stu_seat) VALUES('%1','s%1',"
                                         "'张三%2','男','1101012000010%3','%1.jpg','A01','0101','4401',4,%2)")
                              .arg(no)
                              .arg(i)
                              .arg(i, 5, 10, QChar(u'0')));
        // Two photo rows and two status rows per candidate: 600 of each for 300 candidates. The
        // photo name joins the five digits and k; for example, i = 7, k = 1 gives 07-000071.jpg.
        for (int k = 0; k < 2; ++k) {
            statements.append(QStringLiteral("INSERT INTO photo(stu_no,photo_time,photo_name,clipX,clipY,stamp1,"
                                             "stamp2,Similarity) VALUES('%1','2026-12-14 09:00:00','07-%2%3.jpg',"
                                             "720,240,'123456','98765432109876543',77)")
                                  .arg(no)
                                  .arg(i, 5, 10, QChar(u'0'))
                                  .arg(k));
            statements.append(QStringLiteral("INSERT INTO status(stu_no,stu_status,stu_laststatus,users_no,"
                                             "user_name,sta_modi_time,stamp1,stamp2) VALUES('%1','4','1','u1',"
                                             "'甲','2026-12-14 09:01:00','654321','1234567890')")
                                  .arg(no));
        }
    }
    statements.append(QStringLiteral("COMMIT"));
    for (const QString& sql : statements)
        ASSERT_TRUE(db->exec(sql)) << db->lastError().toStdString();
    // The connection is closed before the raw write, so it cannot write over the changed bytes
    // afterwards.
    db.reset();
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(211326));
    // The write must cover all 16 bytes at that offset.
    ASSERT_EQ(file.write(QByteArray::fromHex("b160a0e6cedbd81d78a796c40c62f14b")), 16);
}

// What the merge read of the candidates before the package reader: in a
// process of its own, with SQLCipher's command-line shell.
QProcess::ExitStatus readCandidatesWithSqlCipher(const QString& database)
{
    QProcess shell;
    // A separate process, so that a crash of the shell does not take the test with it.
    shell.start(QStringLiteral("sqlcipher"), {database});
    shell.write(QStringLiteral("SELECT %1 FROM student ORDER BY stu_no;\n")
                    .arg(exchange::columnList(exchange::kPackageStudentColumns))
                    .toUtf8());
    // Closing stdin ends the shell's input, so it exits after the one query instead of waiting for
    // more.
    shell.closeWriteChannel();
    // Waits up to 60 seconds. A crash gives CrashExit in the returned status.
    EXPECT_TRUE(shell.waitForFinished(60000));
    return shell.exitStatus();
}

// SQLCipher's SQLite crashed on this file; the package reader finds the
// damage, and the program, its database and its work folder stay as they were.
TEST_F(MergeFixture, DatabaseThatCrashedTheOldLibraryIsRefused)
{
    const QString package = rebuiltPackage([this](const QString& folder) {
        const QString database = folder + QStringLiteral("/outdb.dat");
        // The package's database is replaced by a copy of the template, then filled and damaged.
        ASSERT_TRUE(QFile::remove(database));
        ASSERT_TRUE(QFile::copy(tree.packageTemplate(), database));
        damageStudentIndex(database);
        // Confirms that the damaged file makes the shell crash before the merge is tried on it.
        EXPECT_EQ(readCandidatesWithSqlCipher(database), QProcess::CrashExit);
    });
    const QByteArray before = databaseBytesOfB();
    EXPECT_FALSE(merge(package, true, {MessageBox::Yes}));
    // Two boxes: the confirmation, then the refusal. The damage is found before any other
    // question.
    EXPECT_EQ(mergeBoxes().size(), 2) << mergeBoxes().join(u'|').toStdString();
    EXPECT_TRUE(mergeBoxes().last().startsWith(QStringLiteral("数据库格式错误！数据包的数据库已损坏（")))
        << mergeBoxes().join(u'|').toStdString();
    EXPECT_EQ(databaseBytesOfB(), before);
    EXPECT_TRUE(workFolderEmpty());
    // The program goes on: the intact package merges.
    EXPECT_TRUE(merge(packageFile(), false, {MessageBox::Yes})) << mergeBoxes().join(u'|').toStdString();
}

// Whatever happens to the reader's process, the merge refuses the package
// with a reason and changes nothing.
TEST_F(MergeFixture, ReaderThatCrashesHangsOrRefusesRefusesThePackage)
{
    // The path where B's program looks for the package reader. Each case puts a different script
    // there.
    const QString reader = treeB.packageReader();
    const auto replaceReader = [&](const QByteArray& script) {
        // An empty script leaves the reader missing.
        QFile::remove(reader);
        if (!script.isEmpty()) {
            // An executable shell script with owner-only permissions.
            testsupport::writeFile(reader, "#!/bin/sh\n" + script + '\n');
            QFile::setPermissions(reader, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    };
    struct Case {
        QByteArray script;
        QString box;
    };
    // Signals give the abnormal-end text. A sleep gives the timeout. A failing exit that prints a
    // reason shows that reason. Any other exit, even 0 with no output, is refused with its code. A
    // missing reader names its path.
    const QList<Case> cases = {
        {"kill -SEGV $$", QStringLiteral("数据库格式错误！读取数据包的数据库时程序异常终止")},
        {"kill -ABRT $$", QStringLiteral("数据库格式错误！读取数据包的数据库时程序异常终止")},
        {"exec sleep 600", QStringLiteral("数据库格式错误！读取数据包的数据超时")},
        {"echo 数据包的数据库已损坏; exit 1", QStringLiteral("数据库格式错误！数据包的数据库已损坏")},
        {"exit 0", QStringLiteral("数据库格式错误！读取数据包的数据库的程序出错（退出码0）")},
        {"exit 2", QStringLiteral("数据库格式错误！读取数据包的数据库的程序出错（退出码2）")},
        {"", QStringLiteral("数据导入错误！找不到程序") + reader},
    };
    const QByteArray before = databaseBytesOfB();
    for (const Case& c : cases) {
        replaceReader(c.script);
        // With these limits the sleeping reader is stopped with the timeout text, so the run does
        // not wait out the 600 seconds.
        EXPECT_FALSE(merge(packageFile(), true, {MessageBox::Yes}, {}, {1000, 1000, 1000})) << c.script.toStdString();
        EXPECT_EQ(mergeBoxes().size(), 2) << mergeBoxes().join(u'|').toStdString();
        // Exact text here, not a prefix.
        EXPECT_EQ(mergeBoxes().last(), c.box) << c.script.toStdString();
        EXPECT_EQ(databaseBytesOfB(), before) << c.script.toStdString();
        EXPECT_TRUE(workFolderEmpty()) << c.script.toStdString();
    }
}

// Damage of the archive itself: the reason comes first, the library's text
// in brackets, in one box.
TEST_F(MergeFixture, TruncatedPackageAndFullDiskAreToldInTheOperatorsWords)
{
    const QByteArray before = databaseBytesOfB();
    // Cut inside the database member's data.
    const QByteArray whole = testsupport::readFile(packageFile());
    // Looks for the first place the database member's name occurs in the archive. Keeping 200
    // bytes past it cuts the file inside that member, as the comment above says.
    const qsizetype database = whole.indexOf("outdb.dat");
    ASSERT_GT(database, 0);
    const QString truncated = dir.path() + QStringLiteral("/truncated.dat");
    testsupport::writeFile(truncated, whole.left(database + 200));
    EXPECT_FALSE(merge(truncated, true, {MessageBox::Yes}));
    ASSERT_EQ(mergeBoxes().size(), 2) << mergeBoxes().join(u'|').toStdString();
    EXPECT_TRUE(mergeBoxes().last().startsWith(QStringLiteral("文件解压缩失败！ 压缩包已损坏（")))
        << mergeBoxes().last().toStdString();
    // The library's text ends the box, inside the closing bracket.
    EXPECT_TRUE(mergeBoxes().last().endsWith(QStringLiteral("）"))) << mergeBoxes().last().toStdString();

    // Less room on the disk than the package needs, beside what must stay
    // free: refused before a byte is written.
    platform::archive::ExtractLimits full;
    // 2^62 bytes to keep free is more than any disk holds, so the space check fails for any
    // package.
    full.keepFreeBytes = qint64(1) << 62;
    EXPECT_FALSE(merge(packageFile(), true, {MessageBox::Yes}, full));
    ASSERT_EQ(mergeBoxes().size(), 2) << mergeBoxes().join(u'|').toStdString();
    EXPECT_TRUE(mergeBoxes().last().startsWith(QStringLiteral("文件解压缩失败！ 磁盘空间不足：")))
        << mergeBoxes().last().toStdString();
    EXPECT_EQ(databaseBytesOfB(), before);
    EXPECT_TRUE(workFolderEmpty());
}

// A query of the package that runs past its deadline is stopped, whatever
// it reads.
TEST(PackageDatabase, QueriesStopAtTheirDeadline)
{
    QTemporaryDir dir;
    const QString database = dir.path() + QStringLiteral("/deadline.dat");
    QString error;
    // An empty database is made and then opened as a package with a deadline value of 200.
    ASSERT_TRUE(core::db::Database::create(database, QString(), &error)) << error.toStdString();
    auto package = exchange::PackageDatabase::open(database, {1000, 1000, 200}, &error);
    ASSERT_TRUE(package) << error.toStdString();
    int rows = 0;
    // The callback would keep going, since it returns true. count(*) over the endless query yields
    // its single row only at the end, so no row arrives before the deadline.
    EXPECT_FALSE(package->forEachRow(
        QStringLiteral("WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) SELECT count(*) FROM r"),
        [&rows](const QVariantList&) { return ++rows > 0; }, &error));
    // No row was handed to the callback before the stop.
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(error, QStringLiteral("数据库格式错误！读取数据包的数据超时"));
}

TEST_F(MergeFixture, OverwriteReplacesOnlyFilesThePackageHolds)
{
    // B gets local versions of p1, p2 and the card photo before any merge.
    testsupport::writeFile(bPath(QStringLiteral("data/pic/p1.jpg")), "local p1");
    testsupport::writeFile(bPath(QStringLiteral("data/pic/p2.jpg")), "local p2");
    testsupport::writeFile(bPath(QStringLiteral("data/cardPic/110101200001011234.jpg")), "local card");
    // The package lacks pic/p1.jpg, while it still carries the others.
    const QString package =
        rebuiltPackage([](const QString& folder) { QFile::remove(folder + QStringLiteral("/pic/p1.jpg")); });

    // Unticked: every local file stays.
    ASSERT_TRUE(merge(package, false, {MessageBox::Yes}));
    // Without overwrite, local p2 and the local card photo stay.
    EXPECT_EQ(testsupport::readFile(bPath(QStringLiteral("data/pic/p2.jpg"))), QByteArray("local p2"));
    EXPECT_EQ(testsupport::readFile(bPath(QStringLiteral("data/cardPic/110101200001011234.jpg"))),
              QByteArray("local card"));

    // Ticked: replaced where the package has the file, kept where it has not.
    ASSERT_TRUE(merge(package, true, {MessageBox::Yes, MessageBox::Yes, MessageBox::Yes, MessageBox::Yes}));
    EXPECT_EQ(mergeBoxes().last(), QStringLiteral("考生数据导入完毕！共导入4人。"));
    // The package has no p1, so the local p1 stays even with overwrite on.
    EXPECT_EQ(testsupport::readFile(bPath(QStringLiteral("data/pic/p1.jpg"))), QByteArray("local p1"));
    EXPECT_EQ(testsupport::readFile(bPath(QStringLiteral("data/pic/p2.jpg"))), QByteArray("p2"));
    EXPECT_EQ(testsupport::readFile(bPath(QStringLiteral("data/cardPic/110101200001011234.jpg"))), QByteArray("card"));
    // 3 photo rows for session 0101, as on A: two for 010100001 and one for 010100002. The second
    // merge did not add duplicates.
    EXPECT_EQ(dbB().scalar(QStringLiteral("SELECT count(*) FROM photo WHERE stu_no LIKE '0101%'")).toInt(), 3);
}

TEST_F(MergeFixture, PackageChosenInsideTheWorkFolderIsTakenAside)
{
    // The package lies inside B's work folder, which every run empties. The merge still reads it
    // and succeeds.
    const QString inside = treeB.tmpDir() + QStringLiteral("/4401-07.DAT");
    QDir().mkpath(treeB.tmpDir());
    ASSERT_TRUE(QFile::copy(packageFile(), inside));
    ASSERT_TRUE(merge(inside, false, {MessageBox::Yes})) << mergeBoxes().join(u'|').toStdString();
    EXPECT_EQ(mergeBoxes().last(), QStringLiteral("考生数据导入完毕！共导入4人。"));
}

TEST_F(MergeFixture, WindowMergesAndClosesAndDoesNothingWithoutAPath)
{
    auto* window = new exchange::Frmsjhb(*contextB);
    // Set before the unique_ptr takes the window, so closing it does not delete it while the
    // pointer still owns it.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    std::unique_ptr<exchange::Frmsjhb> owner(window);
    window->show();
    auto* load = window->findChild<QPushButton*>(QStringLiteral("cmdLoad"));
    ASSERT_TRUE(load);
    // With no path entered, the click shows no box and merges nothing.
    load->click();
    EXPECT_TRUE(boxTexts().isEmpty());

    // The queued path answers the file dialog opened by the browse button, which fills txtBrow.
    core::FileDialog::queueAnswer(packageFile());
    window->findChild<QPushButton*>(QStringLiteral("cmdBrow"))->click();
    EXPECT_EQ(window->findChild<QLineEdit*>(QStringLiteral("txtBrow"))->text(), packageFile());
    // The window asks through the global MessageBox, so the confirmation is queued there.
    MessageBox::queueAnswer(MessageBox::Yes);
    load->click();
    EXPECT_EQ(boxTexts().last(), QStringLiteral("考生数据导入完毕！共导入4人。"));
    // After a successful merge, the window is hidden.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->objectName(), core::WindowName::Merge);
}

TEST_F(MergeFixture, AMergeStoppedAfterItsCommitIsFinishedFromItsRecordAndAgainChangesNothing)
{
    // A local p2 exists on B before the merge.
    testsupport::writeFile(bPath(QStringLiteral("data/pic/p2.jpg")), "local p2");
    mergeView.answers = {MessageBox::Yes};
    exchange::MergeRun stopped(*contextB, mergeView);
    // The stop hook makes the run end right after its commit, leaving the photos and their record
    // behind. The run then returns false.
    stopped.setStopAfterCommit([] { return true; });
    EXPECT_FALSE(stopped.run(packageFile(), true));

    // Cut short as a crash would: the rows are in, the photos and their
    // record are left behind.
    EXPECT_EQ(dbB().scalar(QStringLiteral("SELECT count(*) FROM student WHERE stu_no<>'055500001'")).toInt(), 4);
    const exchange::MergeJournal journal(treeB);
    ASSERT_TRUE(journal.exists());
    // Only the local p2 is in place. No photo of the package has moved yet.
    for (const QString& file : kCarriedFiles)
        EXPECT_EQ(QFileInfo::exists(bPath(file)), file.endsWith(QStringLiteral("p2.jpg"))) << file.toStdString();
    EXPECT_EQ(testsupport::readFile(bPath(QStringLiteral("data/pic/p2.jpg"))), QByteArray("local p2"));
    // The unpacked photos wait in the work folder for the record.
    EXPECT_FALSE(workFolderEmpty());
    // ... and the finishing that followed was cut short after its first move.
    ASSERT_TRUE(QDir().mkpath(bPath(QStringLiteral("data/paizhao/0101"))));
    // One move done by hand, as a finishing cut short after its first move would leave it.
    ASSERT_TRUE(QFile::rename(treeB.tmpDir() + QStringLiteral("/paizhao/0101/07-00000001.jpg"),
                              bPath(QStringLiteral("data/paizhao/0101/07-00000001.jpg"))));
    // Kept, so that the second pass can put the record back.
    const QByteArray record = testsupport::readFile(journal.path());

    // The next start: a connection of its own.
    QString error;
    // The old connection is dropped and a new one opened with the settings' password, as the next
    // program start would do.
    contextB->database.reset();
    contextB->database = core::db::Database::open(treeB.databaseFile(), contextB->settings.databasePassword(), &error);
    ASSERT_TRUE(contextB->database) << error.toStdString();
    // The second pass restores the saved record after everything has been moved. Finishing must
    // accept moves that are already done.
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "finished again, as after a finishing cut short before its record went" : "finished");
        const exchange::MergeFinish finished = exchange::finishInterruptedMerge(*contextB);
        EXPECT_TRUE(finished.found);
        EXPECT_TRUE(finished.finished);
        EXPECT_TRUE(finished.error.isEmpty()) << finished.error.toStdString();
        EXPECT_TRUE(finished.skipped.isEmpty()) << finished.skipped.join(u'|').toStdString();
        EXPECT_FALSE(journal.exists());
        // p2 now matches A's, because the stopped run had overwrite on and its record carries
        // that.
        for (const QString& file : kCarriedFiles)
            EXPECT_EQ(testsupport::readFile(bPath(file)), testsupport::readFile(tree.root() + u'/' + file))
                << file.toStdString();
        // B's own picture is untouched by both finishings.
        EXPECT_EQ(testsupport::readFile(bPath(QStringLiteral("data/pic/b1.jpg"))), QByteArray("b1"));
        if (!again)
            testsupport::writeFile(journal.path(), record);
    }
    // No record remains, so there is nothing left to finish.
    EXPECT_FALSE(exchange::finishInterruptedMerge(*contextB).found);
    // Clearing works once no record needs the work folder.
    EXPECT_TRUE(exchange::clearWorkFolder(treeB, &error)) << error.toStdString();
    EXPECT_TRUE(workFolderEmpty());
}

// The photos a merge puts in place are flushed to the disk while they are
// still in the work folder, before the record of their moves is written and
// the rows are committed: after a power cut the record finds whole photos to
// move. A flush that fails refuses the merge with nothing changed.
TEST_F(MergeFixture, ThePhotosAreFlushedBeforeTheirRecordAndAFailedFlushMergesNothing)
{
    // A local p2 with overwrite off, so the package's p2 takes no place and is not flushed.
    testsupport::writeFile(bPath(QStringLiteral("data/pic/p2.jpg")), "local p2");
    const QByteArray before = databaseBytesOfB();
    const exchange::MergeJournal journal(treeB);
    const QString tmp = treeB.tmpDir() + u'/';
    // The package's name of each photo that takes a free place on B.
    QStringList expected;
    // The expected names are the carried files in the work folder's layout. For example,
    // data/cardPic/110101200001011234.jpg becomes cardpic/110101200001011234.jpg.
    for (QString file : kCarriedFiles) {
        if (file.endsWith(QStringLiteral("p2.jpg")))
            continue; // B has its own, kept without overwrite
        file.remove(0, QStringLiteral("data/").size());
        expected.append(file.replace(QStringLiteral("cardPic"), QStringLiteral("cardpic")));
    }
    expected.sort();

    QStringList flushed;
    int flushes = 0;
    QString failure;
    // The hook checks that no record exists yet, that each file lies in the work folder, and that
    // nothing has been put in place beyond the local p2. It then fails or succeeds as failure
    // says.
    const auto flush = [&](const QStringList& files, QString* error) {
        ++flushes;
        EXPECT_FALSE(journal.exists());
        for (const QString& file : files) {
            EXPECT_TRUE(file.startsWith(tmp) && QFileInfo(file).isFile()) << file.toStdString();
            flushed.append(file.mid(tmp.size()));
        }
        for (const QString& file : kCarriedFiles)
            EXPECT_EQ(QFileInfo::exists(bPath(file)), file.endsWith(QStringLiteral("p2.jpg"))) << file.toStdString();
        *error = failure;
        return failure.isEmpty();
    };
    // A fresh MergeRun with the flush hook and overwrite off.
    const auto run = [&] {
        mergeView.answers = {MessageBox::Yes};
        mergeView.boxes.clear();
        exchange::MergeRun merge(*contextB, mergeView);
        merge.setPhotoFlush(flush);
        return merge.run(packageFile(), false);
    };

    // A non-empty failure text makes the flush fail. That text follows the error prefix in the
    // last box.
    failure = QStringLiteral("磁盘出错");
    EXPECT_FALSE(run());
    EXPECT_EQ(mergeBoxes().last(), QStringLiteral("数据导入错误！磁盘出错")) << mergeBoxes().join(u'|').toStdString();
    EXPECT_EQ(databaseBytesOfB(), before);
    EXPECT_FALSE(journal.exists());
    for (const QString& file : kCarriedFiles)
        EXPECT_EQ(QFileInfo::exists(bPath(file)), file.endsWith(QStringLiteral("p2.jpg"))) << file.toStdString();
    EXPECT_TRUE(workFolderEmpty());

    failure.clear();
    flushed.clear();
    flushes = 0;
    ASSERT_TRUE(run()) << mergeBoxes().join(u'|').toStdString();
    // All seven files come in one flush call.
    EXPECT_EQ(flushes, 1);
    flushed.sort();
    EXPECT_EQ(flushed, expected);
    for (const QString& file : kCarriedFiles)
        EXPECT_TRUE(QFileInfo::exists(bPath(file))) << file.toStdString();
    EXPECT_EQ(testsupport::readFile(bPath(QStringLiteral("data/pic/p2.jpg"))), QByteArray("local p2"));
}

TEST_F(MergeFixture, TheNextMergePutsAnEarlierMergesPhotosInPlaceFirst)
{
    // Overwrite off. The stopped run leaves its record and unpacked photos behind.
    mergeView.answers = {MessageBox::Yes};
    exchange::MergeRun stopped(*contextB, mergeView);
    stopped.setStopAfterCommit([] { return true; });
    EXPECT_FALSE(stopped.run(packageFile(), false));
    ASSERT_TRUE(exchange::MergeJournal(treeB).exists());

    // A package that carries no photo of its own: what is in place comes
    // from the first merge.
    const QString withoutPhotos = rebuiltPackage([](const QString& folder) {
        // The photo folders are removed, and an empty paizhao is made again, because a package
        // without paizhao is refused.
        for (const QString& member : {QStringLiteral("pic"), QStringLiteral("cardpic"), QStringLiteral("paizhao")})
            QDir(folder + u'/' + member).removeRecursively();
        QDir().mkpath(folder + QStringLiteral("/paizhao"));
    });
    // The sessions and the site exist from the stopped commit, hence the site Yes and the two No
    // answers.
    ASSERT_TRUE(merge(withoutPhotos, false, {MessageBox::Yes, MessageBox::Yes, MessageBox::No, MessageBox::No}))
        << mergeBoxes().join(u'|').toStdString();
    // The files match A's even though this package had none, so they came from finishing the first
    // merge's record.
    for (const QString& file : kCarriedFiles)
        EXPECT_EQ(testsupport::readFile(bPath(file)), testsupport::readFile(tree.root() + u'/' + file))
            << file.toStdString();
    // The record is used up and the work folder emptied.
    EXPECT_FALSE(exchange::MergeJournal(treeB).exists());
    EXPECT_TRUE(workFolderEmpty());
}

TEST_F(MergeFixture, RecordsWithoutTheirCommitOrDamagedOrHostileMoveNothing)
{
    // Three well-formed moves of kinds p, c and o. The first three unpacked files below are what
    // they would move.
    const QByteArray wellNamed = R"(["p","","n1.jpg"])"
                                 "\n"
                                 R"(["c","","n2"])"
                                 "\n"
                                 R"(["o","0555","n3.jpg"])"
                                 "\n";
    // Files placed in the work folder before each case, so that a move could actually succeed.
    const QStringList unpacked = {QStringLiteral("pic/n1.jpg"), QStringLiteral("cardpic/n2.jpg"),
                                  QStringLiteral("paizhao/0555/n3.jpg"), QStringLiteral("x.jpg"),
                                  QStringLiteral("pic/x.jpg")};
    struct Case {
        const char* what;
        bool afterAMerge; // the database holds the token of an earlier merge
        bool itsToken;    // the record carries that token
        // When counted is not -1, a header line is put in front of the moves.
        int counted;      // the moves its header counts; -1: no header
        QByteArray moves;
        bool damaged;
    };
    // Two cases have a well-formed record whose commit cannot be found: no earlier merge, or a
    // foreign token. The case with escaping names is not damaged but moves nothing. The rest are
    // damaged records.
    const QList<Case> cases = {
        {"no merge ever committed", false, false, 3, wellNamed, false},
        {"its commit never happened", true, false, 3, wellNamed, false},
        {"names that leave their folders", true, true, 5,
         R"(["p","..","x.jpg"])"
         "\n"
         R"(["p","","../x.jpg"])"
         "\n"
         R"(["o","..","x.jpg"])"
         "\n"
         R"(["c","","../x"])"
         "\n"
         R"(["p","/abs","x.jpg"])"
         "\n",
         false},
        {"a move of an unknown kind", true, true, 1, R"(["z","","n1.jpg"])", true},
        {"fewer moves than it counts", true, true, 4, wellNamed, true},
        {"no header", true, true, -1, wellNamed, true},
        {"cut in the middle", true, true, 1, R"(["p","",)", true},
        {"an empty file", true, true, -1, QByteArray(), true},
    };
    // Everything in B's three photo folders, to show that no case moved a file.
    const auto photoFolders = [this] {
        QStringList files;
        for (const QString& folder : {treeB.picDir(), treeB.paizhaoDir(), treeB.cardPicDir()})
            files += tree_of(folder);
        return files;
    };
    // A fresh token that belongs to no commit.
    const QString other = exchange::MergeJournal::newToken();
    QString token;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case that needs an earlier merge runs one real merge and reads its token from
        // merge_commit. Later cases reuse that token.
        if (c.afterAMerge && token.isEmpty()) {
            ASSERT_TRUE(merge(packageFile(), false, {MessageBox::Yes}));
            token = dbB().scalar(QStringLiteral("SELECT token FROM merge_commit")).toString();
            ASSERT_FALSE(token.isEmpty());
        }
        QByteArray record = c.moves;
        // The header line carries the token, overwrite true, and the number of moves it claims.
        if (c.counted >= 0)
            record.prepend(QStringLiteral(R"({"token":"%1","overwrite":true,"moves":%2})"
                                          "\n")
                               .arg(c.itsToken ? token : other)
                               .arg(c.counted)
                               .toUtf8());
        // Written again for each case, since the case ends by clearing the work folder.
        for (const QString& file : unpacked)
            testsupport::writeFile(treeB.tmpDir() + u'/' + file, "unpacked");
        const QStringList before = photoFolders();
        const exchange::MergeJournal journal(treeB);
        testsupport::writeFile(journal.path(), record);

        const exchange::MergeFinish finished = exchange::finishInterruptedMerge(*contextB);
        EXPECT_TRUE(finished.found);
        // An error is reported exactly when the record is damaged. A foreign token or hostile
        // names are not errors.
        EXPECT_EQ(finished.error.isEmpty(), !c.damaged) << finished.error.toStdString();
        EXPECT_TRUE(finished.skipped.isEmpty()) << finished.skipped.join(u'|').toStdString();
        // The record is removed in every case, damaged or not.
        EXPECT_FALSE(journal.exists());
        EXPECT_EQ(photoFolders(), before);
        EXPECT_FALSE(QFileInfo::exists(treeB.dataDir() + QStringLiteral("/x.jpg")));
        EXPECT_FALSE(QFileInfo::exists(treeB.root() + QStringLiteral("/x.jpg")));
        QString error;
        EXPECT_TRUE(exchange::clearWorkFolder(treeB, &error)) << error.toStdString();
        EXPECT_TRUE(workFolderEmpty());
    }
}

// The work folder is emptied without a link followed out of it, and kept
// while a merge record still needs what it holds.
TEST(MergeWorkFolder, EmptiedWithoutFollowingLinksAndKeptForAnUnfinishedMerge)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const core::ProgramTree tree(dir.path() + QStringLiteral("/program"));
    const QString outside = dir.path() + QStringLiteral("/outside");
    testsupport::writeFile(outside + QStringLiteral("/keep.txt"), "keep");
    testsupport::writeFile(tree.tmpDir() + QStringLiteral("/sub/f.txt"), "f");
    // A link to a folder outside, and a link to a file outside one level down.
    ASSERT_TRUE(QFile::link(outside, tree.tmpDir() + QStringLiteral("/linked-folder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep.txt"), tree.tmpDir() + QStringLiteral("/sub/linked.txt")));
    QString error;
    // Clearing removes the links themselves. The folder stays, and the outside file keeps its
    // content.
    EXPECT_TRUE(exchange::clearWorkFolder(tree, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(tree.tmpDir()).isDir());
    EXPECT_TRUE(QDir(tree.tmpDir()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_EQ(testsupport::readFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));

    const exchange::MergeJournal journal(tree);
    // With a record present, clearing refuses, names the record in its error, and keeps the
    // unpacked file.
    testsupport::writeFile(tree.tmpDir() + QStringLiteral("/pic/a.jpg"), "a");
    testsupport::writeFile(journal.path(), "a record");
    EXPECT_FALSE(exchange::clearWorkFolder(tree, &error));
    EXPECT_TRUE(error.contains(journal.path())) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(tree.tmpDir() + QStringLiteral("/pic/a.jpg")));
    // The record is removed so that the last check starts without it.
    ASSERT_TRUE(QFile::remove(journal.path()));

    // A work folder that is itself a link is not emptied.
    ASSERT_TRUE(QDir(tree.tmpDir()).removeRecursively());
    // The work folder is replaced by a link to the outside folder. Clearing refuses and the
    // outside file stays.
    ASSERT_TRUE(QFile::link(outside, tree.tmpDir()));
    EXPECT_FALSE(exchange::clearWorkFolder(tree, &error));
    EXPECT_EQ(testsupport::readFile(outside + QStringLiteral("/keep.txt")), QByteArray("keep"));
}

} // namespace
