/*
 * Checks how CandidateListImport selects, counts and copies candidates from Access, dBase and
 * Excel lists, and from lists held in memory. Each test builds an empty ProgramFolder, opens a row
 * source (by file name through rowSourceFor, or directly), and runs the import with a request of
 * seat and session ranges, exam number and overwrite flag. HeadlessImportView stands in for the
 * user: it records every box shown, the log text and whether progress was shown, and answers
 * questions from its queue. The folder's column, row and dump queries then read back what reached
 * the database. A run selects and counts first, asks the count question, and only then writes.
 */
#include "import/import_fixture.h"

#include "import/AccessRowSource.h"
#include "import/CandidateListImport.h"
#include "import/DbaseRowSource.h"
#include "import/ExcelRowSource.h"
#include "import/ImportView.h"
#include "import/RowSources.h"

#include <gtest/gtest.h>

using namespace importer;
using importtest::listPath;

namespace {

// Takes sessions first and seats second, but builds the braced value seat bounds first. For
// example, ranges(1, 2, 1, 30) gives {1, 30, 1, 2}, the same value the photo fixture and the
// failing-disk test write out by hand.
ImportRanges ranges(double sessionFrom, double sessionTo, double seatFrom, double seatTo)
{
    return {seatFrom, seatTo, sessionFrom, sessionTo};
}

// Sessions 1–2, seats 1–30. In each shipped list this finds 8 rows of site K1 and, without
// overwrite, imports 7 candidates, because two rows share one exam number.
const ImportRanges kMain = ranges(1, 2, 1, 30);

// Runs once per list file named in the instantiation below. The file's extension gives its kind,
// and a name containing "noopt" marks a list without the optional Exm_Subject and Test_Room
// columns. The view lives as long as the test, so tests that run more than once clear its boxes
// and log in between.
class ListImportTest : public ::testing::TestWithParam<const char*> {
protected:
    QString fileName() const { return QString::fromUtf8(GetParam()); }
    bool isDbase() const { return fileName().endsWith(QStringLiteral(".dbf")); }
    bool isExcel() const { return fileName().endsWith(QStringLiteral(".xls")); }
    bool hasOptionalColumns() const { return !fileName().contains(QStringLiteral("noopt")); }

    // An empty result means success. When the file cannot be opened, the test fails here and the
    // open message is returned, so the caller's own checks fail too instead of comparing against a
    // run that never happened.
    QString runImport(importtest::ProgramFolder& folder, const ImportRanges& r, bool overwrite = false)
    {
        QString message;
        const auto source = rowSourceFor(listPath(fileName()), &message);
        EXPECT_TRUE(source) << message.toStdString();
        if (!source)
            return message;
        ListImportRequest request;
        request.ranges = r;
        request.examNo = QStringLiteral("0801");
        request.overwrite = overwrite;
        return CandidateListImport(folder.db(), view).run(*source, request);
    }

    QStringList questions() const
    {
        QStringList texts;
        for (const HeadlessImportView::Shown& shown : view.shown())
            texts.append(shown.text);
        return texts;
    }

    core::ScriptedDialogs dialogs;
    HeadlessImportView view;
};

TEST_P(ListImportTest, SelectsThisSitesRowsInTheRanges)
{
    struct Case {
        const char* site;
        ImportRanges ranges;
        int found;            // the count question's number; 0: none asked
        QStringList sessions; // cls_no/cls_name in key order
        const char* outcome;  // the log line, or the result text
    };
    // Each session row's cls_no is the site code followed by the session value, and its cls_name
    // is the session value itself: session "01" gives K101, and session "1" gives K11. The range
    // 1–1 keeps K101, so sessions are compared as numbers. With seats widened from 30 to 50, two
    // more rows are found (10), and one more duplicate-free candidate is imported (9).
    const QList<Case> cases = {
        {"K1", kMain, 8, {"K101/01", "K11/1", "K12/2"}, "共导入7名考生！\r\n"},
        {"K1", ranges(1, 1, 1, 30), 5, {"K101/01", "K11/1"}, "共导入5名考生！\r\n"},
        // Session 3's only candidate sits outside the seats; the session is still made.
        {"K1", ranges(1, 3, 1, 30), 8, {"K101/01", "K11/1", "K12/2", "K13/3"}, "共导入7名考生！\r\n"},
        {"K1", ranges(1, 3, 1, 50), 10, {"K101/01", "K11/1", "K12/2", "K13/3"}, "共导入9名考生！\r\n"},
        {"K1", ranges(1, 2, 30, 30), 1, {"K101/01", "K11/1", "K12/2"}, "共导入1名考生！\r\n"},
        // K15 begins with K1: its rows belong to another site.
        {"K15", kMain, 2, {"K151/1", "K152/2"}, "共导入2名考生！\r\n"},
        {"K1 ", kMain, 8, {"K101/01", "K11/1", "K12/2"}, "共导入7名考生！\r\n"},
        // Only blanks are trimmed from the site code.
        {"K1\t", kMain, 0, {}, "找不到符合条件的考生数据，请检查考点代码是否正确！"},
        {"K2", kMain, 0, {}, "找不到符合条件的考生数据，请检查考点代码是否正确！"},
        {"K1", ranges(4, 9, 1, 100), 0, {}, "找不到符合条件的考生数据，请检查考点代码是否正确！"},
    };
    // One folder serves every case. reset takes the case's site code, and the view is cleared, so
    // each case's boxes, log and tables are its own.
    importtest::ProgramFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.site) + " sessions " + std::to_string(c.ranges.sessionFrom) + "-"
                     + std::to_string(c.ranges.sessionTo) + " seats " + std::to_string(c.ranges.seatFrom) + "-"
                     + std::to_string(c.ranges.seatTo));
        folder.reset(QString::fromUtf8(c.site));
        view.clearShown();
        view.clearLog();
        const QString result = runImport(folder, c.ranges);
        const QString outcome = QString::fromUtf8(c.outcome);
        // When rows match, the count question is the only box shown, and the import count goes to
        // the log. When nothing matches, no question is asked, and the failure text is the run's
        // result.
        if (c.found) {
            EXPECT_EQ(result, QString());
            EXPECT_EQ(view.log(), outcome);
            ASSERT_EQ(view.shown().size(), 1);
            EXPECT_EQ(view.shown().first().text, QStringLiteral("共找到%1名考生，是否继续导入考生？").arg(c.found));
            EXPECT_EQ(view.shown().first().icon, BoxIcon::Information);
        } else {
            EXPECT_EQ(result, outcome);
            EXPECT_TRUE(view.shown().isEmpty());
        }
        EXPECT_EQ(folder.column(QStringLiteral("SELECT cls_no || '/' || cls_name FROM class ORDER BY cls_no")),
                  c.sessions);
        // Rows of K15 never reach a K1 run and rows of K1 never reach a K15 run, even though the
        // codes share a prefix.
        EXPECT_EQ(folder.column(QStringLiteral("SELECT count(*) FROM student WHERE examunit_no NOT IN ('K1','K15')")),
                  QStringList{QStringLiteral("0")});
    }
}

TEST_P(ListImportTest, NewCandidatesCarryTheExamAndTheListsValues)
{
    importtest::ProgramFolder folder;
    ASSERT_EQ(runImport(folder, kMain), QString());

    // Sessions "01", "1" and "2" of site K1 give K101, K11 and K12. 0101004 is absent because its
    // seat lies outside 1–30.
    EXPECT_EQ(folder.column(QStringLiteral("SELECT stu_no || ' ' || cls_no FROM student ORDER BY stu_no")),
              (QStringList{"0101001 K11", "0101002 K11", "0101003 K11", "0101005 K101", "0101006 K101", "0102001 K12",
                           "0102002 K12"}));
    const auto rows = folder.db().query(QStringLiteral(
        "SELECT exm_no, stu_status, stu_enabled, examunit_no, user_no, user_name, stu_login_time, stu_logout_time "
        "FROM student"));
    // The exam number comes from the request and the site from the folder. Status 1 and enabled 0
    // are set for every new row, the operator fields get empty text rather than NULL, and the
    // login and logout times stay NULL.
    for (const QVariantList& row : rows->values) {
        EXPECT_EQ(row.at(0), QVariant(QStringLiteral("0801")));
        EXPECT_EQ(row.at(1).toInt(), 1);
        EXPECT_EQ(row.at(2).toInt(), 0);
        EXPECT_EQ(row.at(3), QVariant(QStringLiteral("K1")));
        EXPECT_EQ(row.at(4), QVariant(QString()));
        EXPECT_EQ(row.at(5), QVariant(QString()));
        EXPECT_TRUE(row.at(6).isNull());
        EXPECT_TRUE(row.at(7).isNull());
    }

    // Gives the first value of the query, or an empty string when no row matches, since
    // QList::value returns a default for a missing index.
    const auto value = [&](const char* column, const char* stuNo) {
        return folder
            .column(QStringLiteral("SELECT %1 FROM student WHERE stu_no=?").arg(QString::fromUtf8(column)),
                    {QString::fromUtf8(stuNo)})
            .value(0);
    };
    EXPECT_EQ(value("stu_name", "0102002"), QStringLiteral("王喆"));
    EXPECT_EQ(value("stu_id_no", "0102001"), QStringLiteral("32011520070711138X"));
    EXPECT_EQ(value("stu_seat", "0101003"), QStringLiteral("30"));
    // The seat is stored with integer type even when the list holds it as text.
    EXPECT_EQ(value("typeof(stu_seat)", "0101003"), QStringLiteral("integer"));
    // Only the photo sub-folder loses its blanks in an Access list; a dBase
    // list's values are all trimmed; a workbook's keep every blank.
    EXPECT_EQ(value("stu_pic", "0101003"), isDbase() ? QStringLiteral("0101003.jpg") : QStringLiteral("0101003.jpg  "));
    EXPECT_EQ(value("stu_picdir", "0101003"), isExcel() ? QStringLiteral("A01  ") : QStringLiteral("A01"));
    EXPECT_EQ(value("stu_picdir", "0102002"), isExcel() ? QStringLiteral("   ") : QString());
    EXPECT_EQ(value("stu_picdir", "0101001"), QString());
    // The <null> text comes from the Access and Excel lists themselves, while the dBase list
    // yields an empty name.
    EXPECT_EQ(value("stu_name", "0101006"), isDbase() ? QString() : QStringLiteral("<null>"));
    EXPECT_EQ(value("Exm_Subject", "0101001"), hasOptionalColumns() ? QStringLiteral("语文") : QString());
    EXPECT_EQ(value("Test_Room", "0102001"), hasOptionalColumns() ? QStringLiteral("02") : QString());
}

TEST_P(ListImportTest, OverwriteKeepsTheVerdictAndResetsTheSession)
{
    importtest::ProgramFolder folder;
    folder.exec(QStringLiteral(
        "INSERT INTO class (cls_no, cls_name, examunit_no, cls_enable, cls_start_time1, cls_end_time, cls_cmnt) "
        "VALUES ('K11', 'old', 'K1', 1, '2026-01-01 08:00:00', '2026-01-01 10:00:00', 'note')"));
    folder.exec(QStringLiteral(
        "INSERT INTO student (stu_no, stu_name, exm_no, stu_status, stu_enabled, user_no, user_name, cls_no, "
        "stu_login_time, PhotoMark, Explain, uploaded, Exm_Subject) "
        "VALUES ('0101001', '旧名', 'OLD', 3, 1, 'op1', '张三', 'X', '2026-01-01 08:30:00', ' 123', 'why', '1', "
        "'旧科目')"));
    const QString sessionBefore = folder.row(QStringLiteral("class"), QStringLiteral("cls_no='K11'"));
    const QString candidateBefore = folder.row(QStringLiteral("student"), QStringLiteral("stu_no='0101001'"));

    // Without overwrite the existing rows stay and are not counted.
    ASSERT_EQ(runImport(folder, kMain), QString());
    EXPECT_EQ(view.log(), QStringLiteral("共导入6名考生！\r\n"));
    EXPECT_EQ(folder.row(QStringLiteral("class"), QStringLiteral("cls_no='K11'")), sessionBefore);
    EXPECT_EQ(folder.row(QStringLiteral("student"), QStringLiteral("stu_no='0101001'")), candidateBefore);

    view.clearLog();
    // With overwrite, all 8 selected rows are written, the duplicate exam number included, and the
    // count reflects that.
    ASSERT_EQ(runImport(folder, kMain, true), QString());
    EXPECT_EQ(view.log(), QStringLiteral("共导入8名考生！\r\n"));
    const auto row = folder.db().query(QStringLiteral(
        "SELECT stu_name, exm_no, stu_status, stu_enabled, user_no, user_name, cls_no, stu_login_time, PhotoMark, "
        "Explain, uploaded, Exm_Subject FROM student WHERE stu_no='0101001'"));
    ASSERT_EQ(row->size(), 1);
    const QVariantList& v = row->values.first();
    // The name and session come from the list. The exam number, status, operator, photo mark,
    // explanation and upload flag keep their stored values, while enabled goes back to 0 and the
    // login time is cleared.
    EXPECT_EQ(v.at(0), QVariant(QStringLiteral("王芳")));
    EXPECT_EQ(v.at(1), QVariant(QStringLiteral("OLD")));
    EXPECT_EQ(v.at(2).toInt(), 3);
    EXPECT_EQ(v.at(3).toInt(), 0);
    EXPECT_EQ(v.at(4), QVariant(QStringLiteral("op1")));
    EXPECT_EQ(v.at(5), QVariant(QStringLiteral("张三")));
    EXPECT_EQ(v.at(6), QVariant(QStringLiteral("K11")));
    EXPECT_TRUE(v.at(7).isNull());
    EXPECT_EQ(v.at(8), QVariant(QStringLiteral(" 123")));
    EXPECT_EQ(v.at(9), QVariant(QStringLiteral("why")));
    EXPECT_EQ(v.at(10), QVariant(QStringLiteral("1")));
    // Without the subject column in the list the old subject stays.
    EXPECT_EQ(v.at(11), QVariant(hasOptionalColumns() ? QStringLiteral("语文") : QStringLiteral("旧科目")));

    const auto session = folder.db().query(QStringLiteral(
        "SELECT cls_name, cls_enable, cls_start_time1, cls_end_time, cls_cmnt FROM class WHERE cls_no='K11'"));
    // The overwritten session takes the list's name and is disabled, its times are cleared, and
    // its comment becomes empty text.
    EXPECT_EQ(session->values.first().at(0), QVariant(QStringLiteral("1")));
    EXPECT_EQ(session->values.first().at(1).toInt(), 0);
    EXPECT_TRUE(session->values.first().at(2).isNull());
    EXPECT_TRUE(session->values.first().at(3).isNull());
    EXPECT_EQ(session->values.first().at(4), QVariant(QString()));
    // Overwriting updates 0101001 in place, so the table still holds 7 candidates.
    EXPECT_EQ(folder.column(QStringLiteral("SELECT count(*) FROM student")), QStringList{QStringLiteral("7")});
}

TEST_P(ListImportTest, ARerunWithoutOverwriteWritesNothing)
{
    importtest::ProgramFolder folder;
    ASSERT_EQ(runImport(folder, kMain), QString());
    const QString before = folder.dump();
    view.clearLog();
    ASSERT_EQ(runImport(folder, kMain), QString());
    // Every selected candidate already exists, so none is counted and nothing in the database
    // changes.
    EXPECT_EQ(view.log(), QStringLiteral("共导入0名考生！\r\n"));
    EXPECT_EQ(folder.dump(), before);
}

TEST_P(ListImportTest, NoAtTheCountQuestionWritesNothing)
{
    importtest::ProgramFolder folder;
    // The queued No answers the count question. The run then ends before any write or progress,
    // and the log stays empty.
    view.queueAnswer(false);
    EXPECT_EQ(runImport(folder, kMain), QStringLiteral("导入过程终止！"));
    EXPECT_EQ(folder.dump(), QString());
    EXPECT_EQ(view.log(), QString());
    EXPECT_FALSE(view.progressShown());
}

// gtest allows only letters, digits and underscores in parameter names, so the dot of each file
// name becomes an underscore, as in student_mdb.
INSTANTIATE_TEST_SUITE_P(Lists, ListImportTest,
                         ::testing::Values("student.mdb", "student.dbf", "student.xls", "student_noopt.mdb",
                                           "student_noopt.dbf", "student_noopt.xls"),
                         [](const auto& info) {
                             QString name = QString::fromUtf8(info.param);
                             return name.replace(u'.', u'_').toStdString();
                         });

// A workbook counts its worksheet but copies the rows its defined name
// covers; without the name nothing is copied.
TEST(ExcelListImport, TheDefinedNameDecidesWhatIsCopied)
{
    core::ScriptedDialogs dialogs;
    HeadlessImportView view;
    {
        importtest::ProgramFolder folder;
        QString message;
        const auto source = rowSourceFor(listPath(QStringLiteral("student_shortname.xls")), &message);
        ASSERT_TRUE(source);
        // The braces hold the ranges, the exam number and the overwrite flag. The count question
        // reports all 8 rows of the worksheet, but only the 4 rows the short defined name covers
        // are copied.
        EXPECT_EQ(CandidateListImport(folder.db(), view).run(*source, {kMain, "0801", false}), QString());
        ASSERT_EQ(view.shown().size(), 1);
        EXPECT_EQ(view.shown().first().text, QStringLiteral("共找到8名考生，是否继续导入考生？"));
        EXPECT_EQ(view.log(), QStringLiteral("共导入4名考生！\r\n"));
        EXPECT_EQ(folder.column(QStringLiteral("SELECT cls_no FROM class ORDER BY cls_no")),
                  (QStringList{"K11", "K12"}));
        EXPECT_EQ(folder.column(QStringLiteral("SELECT stu_no FROM student ORDER BY stu_no")),
                  (QStringList{"0101001", "0101002", "0101003", "0102001"}));
    }
    {
        importtest::ProgramFolder folder;
        view.clearShown();
        view.clearLog();
        QString message;
        const auto source = rowSourceFor(listPath(QStringLiteral("student_noname.xls")), &message);
        ASSERT_TRUE(source);
        // Without the defined name, the count question is still asked, then copying fails with the
        // format error, leaving no rows, no log line and no progress.
        EXPECT_EQ(CandidateListImport(folder.db(), view).run(*source, {kMain, "0801", false}),
                  QStringLiteral("数据格式错误！"));
        ASSERT_EQ(view.shown().size(), 1);
        EXPECT_EQ(view.shown().first().text, QStringLiteral("共找到8名考生，是否继续导入考生？"));
        EXPECT_EQ(folder.dump(), QString());
        EXPECT_EQ(view.log(), QString());
        EXPECT_FALSE(view.progressShown());
    }
}

// A list held in memory, for what the files cannot show.
class MemorySource final : public RowSource {
public:
    // selectionFailure is the text a failed selection returns, and the tests below expect it. open
    // always succeeds, and read returns the same table whatever is asked, so counting and copying
    // see identical rows.
    explicit MemorySource(SourceTable table)
        : m_table(std::move(table))
    {
        m_rules.selectionFailure = QStringLiteral("数据库格式错误！");
    }
    const SourceRules& rules() const override { return m_rules; }
    bool open(QString*) override { return true; }
    std::optional<SourceTable> read(Read, QString*) override { return m_table; }

private:
    SourceTable m_table;
    SourceRules m_rules;
};

SourceTable memoryList(const QStringList& columns, const QList<QVariantList>& rows)
{
    return {columns, rows};
}

// Index 7 (unit_no2) holds the site code, index 8 the session and index 9 the seat; candidate()
// fills them at those places.
const QStringList kColumns = {"stu_sno",   "stu_no",   "stu_name", "stu_sex",  "stu_id_no", "unit_no",
                              "unit_name", "unit_no2", "cls_no",   "stu_seat", "stu_pic0",  "stu_picdir"};

// Every field is fixed except the exam number, session and seat. The site is always K1, and the
// photo sub-folder is NULL.
QVariantList candidate(const QVariant& stuNo, const QVariant& session, const QVariant& seat)
{
    return {"1", stuNo, "名", "男", "1", "1", "校", "K1", session, seat, "a.jpg", QVariant()};
}

TEST(ListImportCore, AFailedRowFailsTheRunAndWritesNothing)
{
    importtest::ProgramFolder folder;
    core::ScriptedDialogs dialogs;
    HeadlessImportView view;
    // A row without exam number cannot be stored; the rows after it are
    // still tried, and then the whole copy is rolled back.
    MemorySource source(
        memoryList(kColumns, {candidate("0001", "1", 1), candidate(QVariant(), "1", 2), candidate("0002", "1", 3)}));
    const QString result = CandidateListImport(folder.db(), view).run(source, {kMain, "0801", false});
    // The failure text is the import's prefix followed by the database's own constraint message.
    // No count line is logged.
    EXPECT_EQ(result, QStringLiteral("考生数据导入错误：NOT NULL constraint failed: student.stu_no"));
    EXPECT_EQ(view.log(), QString());
    EXPECT_EQ(folder.dump(), QString());
    EXPECT_FALSE(view.progressShown());
}

TEST(ListImportCore, SelectionAndSiteFailuresWriteNothing)
{
    core::ScriptedDialogs dialogs;
    HeadlessImportView view;
    {
        importtest::ProgramFolder folder;
        // Renaming the seat column makes the selection fail with the source's own selectionFailure
        // text.
        QStringList withoutSeat = kColumns;
        withoutSeat.replace(withoutSeat.indexOf(QStringLiteral("stu_seat")), QStringLiteral("seat"));
        MemorySource source(memoryList(withoutSeat, {candidate("0001", "1", 1)}));
        EXPECT_EQ(CandidateListImport(folder.db(), view).run(source, {kMain, "0801", false}),
                  QStringLiteral("数据库格式错误！"));
        EXPECT_EQ(folder.dump(), QString());
    }
    {
        importtest::ProgramFolder folder;
        // With the unit table empty, no site code can be found, and the run fails with the site
        // error.
        folder.exec(QStringLiteral("DELETE FROM unit"));
        MemorySource source(memoryList(kColumns, {candidate("0001", "1", 1)}));
        EXPECT_EQ(CandidateListImport(folder.db(), view).run(source, {kMain, "0801", false}),
                  QStringLiteral("数据导入错误:找不到考点信息！"));
    }
    {
        importtest::ProgramFolder folder;
        // The second argument names a table that is not in the file. Both this and the missing
        // dBase file fail before any question is shown.
        AccessRowSource noTable(listPath(QStringLiteral("student.mdb")), QStringLiteral("candidates"));
        EXPECT_EQ(CandidateListImport(folder.db(), view).run(noTable, {kMain, "0801", false}),
                  QStringLiteral("数据库格式错误！"));
        DbaseRowSource noFile(listPath(QStringLiteral("none.dbf")));
        EXPECT_EQ(CandidateListImport(folder.db(), view).run(noFile, {kMain, "0801", false}),
                  QStringLiteral("数据格式错误！"));
        EXPECT_TRUE(view.shown().isEmpty());
    }
}

TEST(ListImportCore, MissingCopiedColumnsFailTheRunAndWriteNothing)
{
    importtest::ProgramFolder folder;
    core::ScriptedDialogs dialogs;
    HeadlessImportView view;
    QStringList columns = kColumns;
    // The selection does not need stu_name, so the run passes it. Copying then fails and names the
    // missing column, and no row is kept.
    columns.replace(columns.indexOf(QStringLiteral("stu_name")), QStringLiteral("name"));
    MemorySource source(memoryList(columns, {candidate("0001", "1", 1)}));
    EXPECT_EQ(CandidateListImport(folder.db(), view).run(source, {kMain, "0801", false}),
              QStringLiteral("考生数据导入错误：数据源中没有字段stu_name"));
    EXPECT_EQ(folder.dump(), QString());
}

TEST(ListImportCore, ASeatThatIsNoNumberFailsTheSelection)
{
    core::ScriptedDialogs dialogs;
    HeadlessImportView view;
    importtest::ProgramFolder folder;
    // Text seats are compared as numbers; a row of another site counts too.
    for (const QVariant& seat : {QVariant(QStringLiteral("abc")), QVariant(QString())}) {
        // The bad seat belongs to site K2, yet the run still fails. The seat of every row is
        // checked, not only the rows of this site.
        QVariantList other = candidate("0002", "1", seat);
        other[7] = QStringLiteral("K2");
        MemorySource source(memoryList(kColumns, {candidate("0001", "1", QStringLiteral(" 3 ")), other}));
        EXPECT_EQ(CandidateListImport(folder.db(), view).run(source, {kMain, "0801", false}),
                  QStringLiteral("数据库格式错误！"));
        EXPECT_TRUE(view.shown().isEmpty());
        EXPECT_EQ(folder.dump(), QString());
    }
    // Numbers in text are seats like any other.
    MemorySource numbers(
        memoryList(kColumns, {candidate("0001", "1", QStringLiteral(" 3 ")), candidate("0002", "1", QVariant())}));
    EXPECT_EQ(CandidateListImport(folder.db(), view).run(numbers, {kMain, "0801", false}), QString());
    EXPECT_EQ(view.log(), QStringLiteral("共导入1名考生！\r\n"));
}

// Exam numbers typed as numbers in a workbook are stored as their shortest
// decimal text.
TEST(ListImportCore, NumberCellsGiveTheirDecimalText)
{
    core::ScriptedDialogs dialogs;
    HeadlessImportView view;
    importtest::ProgramFolder folder;
    // 123456789012.0 is stored as "123456789012" and 2.5 as "2.5". Sessions 1.0 and 2.0 become K11
    // and K12, and seat 4.0 is compared as a number.
    MemorySource source(memoryList(kColumns,
                                   {candidate(excelNumber(123456789012.0), excelNumber(1.0), 3),
                                    candidate(excelNumber(2.5), excelNumber(2.0), excelNumber(4.0))}));
    EXPECT_EQ(CandidateListImport(folder.db(), view).run(source, {kMain, "0801", false}), QString());
    EXPECT_EQ(folder.column(QStringLiteral("SELECT stu_no || ' ' || cls_no FROM student ORDER BY stu_no")),
              (QStringList{"123456789012 K11", "2.5 K12"}));
}

// The steps before the question run on their own: they find the site and
// count its candidates, and ask and write nothing.
TEST(ListImportCore, TheStepsBeforeTheQuestionCountAndWriteNothing)
{
    core::ScriptedDialogs dialogs;
    HeadlessImportView view;
    importtest::ProgramFolder folder;
    MemorySource source(
        memoryList(kColumns, {candidate("0001", "1", 3), candidate("0002", "2", 40), candidate("0003", "1", 4)}));
    CandidateListImport import(folder.db(), view);
    // select finds the site and applies the ranges, and count returns an empty string on success.
    // Seats 3 and 4 of session 1 fall in 1–30, while seat 40 does not, so counted() is 2.
    EXPECT_EQ(import.select(source, {kMain, "0801", false}), QString());
    EXPECT_EQ(import.siteCode(), QStringLiteral("K1"));
    EXPECT_EQ(import.count(), QString());
    EXPECT_EQ(import.counted(), 2);
    EXPECT_TRUE(view.shown().isEmpty());
    EXPECT_EQ(folder.dump(), QString());
}

} // namespace
