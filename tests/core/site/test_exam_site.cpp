/*
 * Tests ExamSiteRecord, which reads and saves the exam-site record kept in the first unit row
 * together with the exam and area flags, and FrmUnitInfo2, the form built on it. load returns a
 * view with the exam and area lists, the index of each current entry and the stored values, and
 * save takes an ExamSiteChoice and returns a status and a message. The tests cover defaults,
 * selection of the current row, failed reads, code checks, partial failures, keeping the site code
 * once candidates exist, and the form's messages, saved signal and registration under its window
 * name.
 */
#include "core/shell/ProgramEnd.h"
#include "core/shell/ui/WindowRegistry.h"
#include "core/site/ExamSiteRecord.h"
#include "core/site/site_fixture.h"
#include "core/site/ui/FrmUnitInfo2.h"
#include "core/site/ui/SiteWindows.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace core;

namespace {

class ExamSiteTest : public sitetest::SiteTest {
protected:
    // Fixed name and threshold 75, so a stored row is told apart from the default 60.
    static ExamSiteChoice choice(const QString& exam, const QString& area,
                                 const QString& unitNo = QStringLiteral("3201001"),
                                 const QString& computerNo = QStringLiteral("01"))
    {
        return {exam, area, {unitNo, QStringLiteral("南京一中"), computerNo, QStringLiteral("75")}};
    }

    // "code=flag" per row, in the table's order.
    static QStringList marks(const QString& table)
    {
        // Rows are ordered by rowid, so the output follows the table's storage order rather than
        // the codes.
        return column(table == QStringLiteral("exam")
                          ? QStringLiteral("SELECT exm_no || '=' || exm_status FROM exam ORDER BY rowid")
                          : QStringLiteral("SELECT areano || '=' || enabled FROM ExamArea ORDER BY rowid"));
    }

    static QStringList unitRows()
    {
        // Only DefaultSim is wrapped in ifnull; a NULL in any other column would turn the whole
        // line NULL.
        return column(
            QStringLiteral("SELECT examunit_no || '|' || examunit_name || '|' || examunit_computer_no || '|' || "
                           "ifnull(DefaultSim,'null') FROM unit ORDER BY rowid"));
    }
};

TEST_F(ExamSiteTest, FirstStartShowsDefaultsAndSavingAddsTheRow)
{
    ExamSiteRecord record(db());
    // There is no unit row yet, so the view has empty values and the default threshold 60.
    EXPECT_EQ(record.isEmpty(), true);
    const ExamSiteView view = record.load(nullptr).value();
    EXPECT_FALSE(view.hasUnitRow);
    EXPECT_EQ(view.values.unitNo, QString());
    EXPECT_EQ(view.values.defaultSim, QStringLiteral("60"));
    ASSERT_EQ(view.exams.size(), 2);
    // List entries read [code]name.
    EXPECT_EQ(view.exams[0].listText(), QStringLiteral("[2026A]上半年"));
    EXPECT_EQ(view.areas[1].listText(), QStringLiteral("[3202]无锡考区"));

    const ExamSiteSaveResult result = record.save(choice(QStringLiteral("2026A"), QStringLiteral("3201")));
    EXPECT_TRUE(result.saved()) << result.message.toStdString();
    EXPECT_EQ(record.isEmpty(), false);
    // The first save inserts the unit row with the chosen values.
    EXPECT_EQ(unitRows(), QStringList{QStringLiteral("3201001|南京一中|01|75")});

    const ExamSiteView reread = record.load(nullptr).value();
    EXPECT_TRUE(reread.hasUnitRow);
    EXPECT_EQ(reread.values.computerNo, QStringLiteral("01"));
    EXPECT_EQ(reread.values.defaultSim, QStringLiteral("75"));
}

TEST_F(ExamSiteTest, TheLastMarkedRowIsSelectedElseTheFirst)
{
    struct Case {
        QList<int> statuses;
        int expected;
    };
    // currentExam is the index of the last row whose status is exactly 1, 0 when rows exist but
    // none is 1, and -1 for an empty table: {0,1,1} gives 2 and {0,5,0} gives 0.
    const QList<Case> cases = {
        {{0, 1, 1}, 2}, {{1, 0, 0}, 0}, {{0, 0, 0}, 0}, {{0, 5, 0}, 0}, // only 1 marks the current row
        {{}, -1},
    };
    for (const Case& c : cases) {
        exec(QStringLiteral("DELETE FROM exam"));
        // Codes A, B, C follow the insertion order.
        for (int i = 0; i < c.statuses.size(); ++i)
            exec(QStringLiteral("INSERT INTO exam VALUES(?,?,?)"),
                 {QString(QChar(u'A' + i)), QStringLiteral("n"), c.statuses[i]});
        const ExamSiteView view = ExamSiteRecord(db()).load(nullptr).value();
        EXPECT_EQ(view.currentExam, c.expected) << c.statuses.size();
        EXPECT_EQ(view.exams.size(), c.statuses.size());
    }
}

// A table that cannot be read is a failure with the database's text, never
// an empty list or a missing record.
TEST_F(ExamSiteTest, AFailedReadIsNoEmptyListAndNoMissingRecord)
{
    // Each table is renamed away in turn, and the error must name it.
    for (const char* table : {"exam", "ExamArea", "unit"}) {
        SCOPED_TRACE(table);
        exec(QStringLiteral("ALTER TABLE [%1] RENAME TO gone").arg(QLatin1String(table)));
        QString error;
        EXPECT_FALSE(ExamSiteRecord(db()).load(&error).has_value());
        EXPECT_TRUE(error.contains(QLatin1String(table), Qt::CaseInsensitive)) << error.toStdString();

        const bool unitGone = QLatin1String(table) == QLatin1String("unit");
        error.clear();
        // isEmpty and examSiteRecorded read only unit, readExams only exam and readExamAreas only
        // ExamArea, so each fails only when its own table is gone.
        EXPECT_EQ(ExamSiteRecord(db()).isEmpty(&error).has_value(), !unitGone);
        EXPECT_EQ(examSiteRecorded(db(), &error).has_value(), !unitGone);
        EXPECT_EQ(readExams(db(), &error).has_value(), QLatin1String(table) != QLatin1String("exam"));
        EXPECT_EQ(readExamAreas(db(), &error).has_value(), QLatin1String(table) != QLatin1String("ExamArea"));
        // Renamed back at the end of each pass, since SetUp only empties the tables and cannot
        // recreate them.
        exec(QStringLiteral("ALTER TABLE gone RENAME TO [%1]").arg(QLatin1String(table)));
    }
}

// The form that cannot read its lists says why and ends the run, as any
// failure the form does not handle does.
TEST_F(ExamSiteTest, FormThatCannotReadItsListsReportsAndEndsTheRun)
{
    QList<int> endedWith;
    // The handler records the exit code instead of ending the process.
    core::setProgramEndHandler([&endedWith](int code) { endedWith.append(code); });
    exec(QStringLiteral("ALTER TABLE ExamArea RENAME TO gone"));
    {
        FrmUnitInfo2 form(context());
        // The exam box is empty although exam can still be read, so the form fills no list once
        // one read fails.
        EXPECT_EQ(form.findChild<QComboBox*>(QStringLiteral("CmbExam"))->count(), 0);
    }
    // Handler and table are restored before the assertions, so a failing assertion cannot leave
    // them changed for later tests.
    core::setProgramEndHandler({});
    exec(QStringLiteral("ALTER TABLE gone RENAME TO ExamArea"));
    EXPECT_EQ(endedWith, QList<int>{1});
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(MessageBox::shown()[0].text.contains(QStringLiteral("ExamArea")))
        << MessageBox::shown()[0].text.toStdString();
}

TEST_F(ExamSiteTest, SavingMarksExactlyTheChosenExamAndArea)
{
    // 2026C also starts marked, so the save must clear every flag except the chosen one.
    exec(QStringLiteral("INSERT INTO exam VALUES('2026C','c',1)"));
    ExamSiteRecord record(db());
    ASSERT_TRUE(record.save(choice(QStringLiteral("2026B"), QStringLiteral("3202"))).saved());
    EXPECT_EQ(marks(QStringLiteral("exam")), (QStringList{"2026A=0", "2026B=1", "2026C=0"}));
    EXPECT_EQ(marks(QStringLiteral("ExamArea")), (QStringList{"3201=0", "3202=1"}));

    // The code is compared as the database compares text.
    ASSERT_TRUE(record.save(choice(QStringLiteral("2026a"), QStringLiteral("3201"))).saved());
    EXPECT_EQ(marks(QStringLiteral("exam")), (QStringList{"2026A=1", "2026B=0", "2026C=0"}));
    EXPECT_EQ(marks(QStringLiteral("ExamArea")), (QStringList{"3201=1", "3202=0"}));
}

TEST_F(ExamSiteTest, OnlyTheFirstUnitRowChangesAndTextsKeepTheirBlanks)
{
    exec(QStringLiteral("INSERT INTO unit(examunit_no, examunit_name, examunit_computer_no, DefaultSim, unit_from) "
                        "VALUES('old','旧',  '09', 60, 1), ('second','二','02',60,1)"));
    ExamSiteChoice c =
        choice(QStringLiteral("2026A"), QStringLiteral("3201"), QStringLiteral(" 3201001 "), QStringLiteral(" 01"));
    c.values.unitName = QStringLiteral("  考点  ");
    c.values.defaultSim = QStringLiteral(" 80 ");
    ASSERT_TRUE(ExamSiteRecord(db()).save(c).saved());
    // The second row keeps its values; only the first one is written.
    EXPECT_EQ(unitRows(), (QStringList{" 3201001 |  考点  | 01|80", "second|二|02|60"}));
    // The position columns are not the form's business.
    EXPECT_EQ(column(QStringLiteral("SELECT unit_from FROM unit ORDER BY rowid LIMIT 1")), QStringList{"1"});
}

TEST_F(ExamSiteTest, CodesThatCannotNameFilesAreRefusedAndNothingIsStored)
{
    struct Case {
        const char* unitNo;
        const char* computerNo;
        const QString& message;
    };
    // Refused: an empty site code, path separators, .., a colon and a tab.
    const QList<Case> cases = {
        {"", "01", ExamSiteRecord::unsafeUnitNoText},
        {"32/01", "01", ExamSiteRecord::unsafeUnitNoText},
        {"..", "01", ExamSiteRecord::unsafeUnitNoText},
        {"3201\\a", "01", ExamSiteRecord::unsafeUnitNoText},
        {"3201001", "..", ExamSiteRecord::unsafeComputerNoText},
        {"3201001", "0:1", ExamSiteRecord::unsafeComputerNoText},
        {"3201001", "0\t1", ExamSiteRecord::unsafeComputerNoText},
    };
    ExamSiteRecord record(db());
    for (const Case& c : cases) {
        const ExamSiteSaveResult result =
            record.save(choice(QStringLiteral("2026B"), QStringLiteral("3202"), QString::fromUtf8(c.unitNo),
                               QString::fromUtf8(c.computerNo)));
        EXPECT_EQ(result.status, ExamSiteSaveResult::Status::Refused) << c.unitNo << " " << c.computerNo;
        EXPECT_EQ(result.message, c.message);
    }
    // Nothing was stored: the record is still empty and the flags are as SetUp left them.
    EXPECT_EQ(record.isEmpty(), true);
    EXPECT_EQ(marks(QStringLiteral("exam")), (QStringList{"2026A=1", "2026B=0"}));
    EXPECT_EQ(marks(QStringLiteral("ExamArea")), (QStringList{"3201=1", "3202=0"}));
}

TEST_F(ExamSiteTest, AnEmptyComputerNumberIsStored)
{
    // The site may be recorded before the cameras are numbered; the desk
    // refuses to take photos until the number is set.
    ExamSiteRecord record(db());
    const ExamSiteSaveResult result =
        record.save(choice(QStringLiteral("2026A"), QStringLiteral("3201"), QStringLiteral("3201001"), QString()));
    EXPECT_TRUE(result.saved()) << result.message.toStdString();
    EXPECT_EQ(unitRows(), QStringList{QStringLiteral("3201001|南京一中||75")});
}

TEST_F(ExamSiteTest, EmptyExamOrAreaListIsNothingToMark)
{
    exec(QStringLiteral("DELETE FROM exam"));
    exec(QStringLiteral("DELETE FROM ExamArea"));
    ExamSiteRecord record(db());
    const ExamSiteView view = record.load(nullptr).value();
    EXPECT_EQ(view.currentExam, -1);
    EXPECT_EQ(view.currentArea, -1);

    // examCode and areaCode are optional; when reset, nothing is chosen, so the record is saved
    // and no flag is set.
    ExamSiteChoice c = choice(QString(), QString());
    c.examCode.reset();
    c.areaCode.reset();
    const ExamSiteSaveResult result = record.save(c);
    EXPECT_TRUE(result.saved()) << result.message.toStdString();
    EXPECT_EQ(unitRows(), QStringList{QStringLiteral("3201001|南京一中|01|75")});
}

TEST_F(ExamSiteTest, AFailedStepIsReportedAndTheOtherStepsStayStored)
{
    // An existing row with threshold 65 shows which value a failed threshold leaves in place.
    exec(QStringLiteral("INSERT INTO unit(examunit_no, DefaultSim) VALUES('old', 65)"));
    ExamSiteRecord record(db());

    // A threshold that is no whole number fails only its own column.
    ExamSiteChoice c = choice(QStringLiteral("2026B"), QStringLiteral("3202"));
    // Each bad threshold fails with saveFailedText followed by a detail, yet the other columns and
    // the exam flag are still written.
    for (const char* threshold : {"6x", "", "60.5"}) {
        c.values.defaultSim = QString::fromUtf8(threshold);
        const ExamSiteSaveResult result = record.save(c);
        EXPECT_EQ(result.status, ExamSiteSaveResult::Status::Failed) << threshold;
        EXPECT_TRUE(result.message.startsWith(ExamSiteRecord::saveFailedText)) << result.message.toStdString();
        EXPECT_GT(result.message.size(), ExamSiteRecord::saveFailedText.size());
    }
    // The row takes the new code, name and computer number but keeps 65.
    EXPECT_EQ(unitRows(), QStringList{QStringLiteral("3201001|南京一中|01|65")});
    EXPECT_EQ(marks(QStringLiteral("exam")), (QStringList{"2026A=0", "2026B=1"}));

    // A chosen exam that no longer exists: the area and the record are still stored.
    const ExamSiteSaveResult gone =
        record.save(choice(QStringLiteral("2025X"), QStringLiteral("3201"), QStringLiteral("3201002")));
    // Exam 2025X does not exist, so the save fails and names it, while the area flag and the
    // record with threshold 75 are stored.
    EXPECT_EQ(gone.status, ExamSiteSaveResult::Status::Failed);
    EXPECT_TRUE(gone.message.contains(QStringLiteral("2025X")));
    EXPECT_EQ(marks(QStringLiteral("ExamArea")), (QStringList{"3201=1", "3202=0"}));
    EXPECT_EQ(unitRows(), QStringList{QStringLiteral("3201002|南京一中|01|75")});
}

// Candidates are filed under the site code: while there are any, the code
// stays and everything else of the save is stored; without them it changes.
TEST_F(ExamSiteTest, SiteCodeIsKeptWhileCandidatesAreFiledUnderIt)
{
    exec(QStringLiteral("INSERT INTO unit(examunit_no, examunit_name, examunit_computer_no, DefaultSim) "
                        "VALUES('K1','旧','09',60)"));
    ExamSiteRecord record(db());

    // No candidates yet: the code may change freely.
    ASSERT_TRUE(record.save(choice(QStringLiteral("2026A"), QStringLiteral("3201"), QStringLiteral("K2"))).saved());
    EXPECT_EQ(unitRows(), QStringList{QStringLiteral("K2|南京一中|01|75")});

    // A candidate now exists, so changing the code away from K2 is refused.
    exec(QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_name) VALUES('001','01','张三')"));
    ExamSiteChoice changed =
        choice(QStringLiteral("2026B"), QStringLiteral("3202"), QStringLiteral("K3"), QStringLiteral("02"));
    changed.values.unitName = QStringLiteral("新名");
    const ExamSiteSaveResult refused = record.save(changed);
    EXPECT_EQ(refused.status, ExamSiteSaveResult::Status::SiteCodeKept);
    EXPECT_EQ(refused.message, QStringLiteral("考生数据已经存在，不能修改考点代码！"));
    // Everything but the code was saved: the new name, computer number and flags.
    EXPECT_EQ(unitRows(), QStringList{QStringLiteral("K2|新名|02|75")});
    EXPECT_EQ(marks(QStringLiteral("exam")), (QStringList{"2026A=0", "2026B=1"}));
    EXPECT_EQ(marks(QStringLiteral("ExamArea")), (QStringList{"3201=0", "3202=1"}));

    // The same code with candidates present saves as usual.
    EXPECT_TRUE(record.save(choice(QStringLiteral("2026A"), QStringLiteral("3201"), QStringLiteral("K2"))).saved());

    // The form tells it with the exclamation icon, stays open, shows the
    // stored code again in place of the refused one (the other boxes keep the
    // operator's input) and gives the code box the keyboard back.
    FrmUnitInfo2 form(context());
    form.show();
    // Makes the form the active window so that the focus check below sees the form's own focus
    // widget.
    QApplication::setActiveWindow(&form);
    auto* unitNo = form.findChild<QLineEdit*>(QStringLiteral("txtUnitNo"));
    auto* unitName = form.findChild<QLineEdit*>(QStringLiteral("txtUnitName"));
    unitNo->setText(QStringLiteral("K3"));
    unitName->setText(QStringLiteral("另一名"));
    // Only code and name are edited; the other boxes keep what the form loaded.
    form.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Warning);
    EXPECT_EQ(MessageBox::shown()[0].text, ExamSiteRecord::siteCodeKeptText);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(unitNo->text(), QStringLiteral("K2"));
    EXPECT_EQ(unitName->text(), QStringLiteral("另一名"));
    EXPECT_EQ(QApplication::focusWidget(), unitNo);
}

// The form at first start: defaults, the save, the signal the login waits for.
TEST_F(ExamSiteTest, FormSavesAtFirstStartAndSignalsOnlyOnSuccess)
{
    {
        // At first start the current exam 2026A is preselected, the threshold box shows the
        // default 60 and the code box is empty.
        FrmUnitInfo2 form(context());
        EXPECT_EQ(form.objectName(), QStringLiteral("frmUnitInfo2"));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("考点信息"));
        auto* exams = form.findChild<QComboBox*>(QStringLiteral("CmbExam"));
        auto* areas = form.findChild<QComboBox*>(QStringLiteral("CmbExamArea"));
        ASSERT_TRUE(exams && areas);
        EXPECT_EQ(exams->currentText(), QStringLiteral("[2026A]上半年"));
        EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("txtDefaultSim"))->text(), QStringLiteral("60"));
        EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("txtUnitNo"))->text(), QString());

        QSignalSpy saved(&form, &FrmUnitInfo2::saved);
        form.show();
        form.findChild<QLineEdit*>(QStringLiteral("txtUnitNo"))->setText(QStringLiteral("3201001"));
        form.findChild<QLineEdit*>(QStringLiteral("txtUnitName"))->setText(QStringLiteral("南京一中"));
        // a/b contains a path separator, so the first save is refused with a warning and nothing
        // is stored.
        form.findChild<QLineEdit*>(QStringLiteral("txtComputerNo"))->setText(QStringLiteral("a/b"));
        // Index 1 selects area 3202.
        areas->setCurrentIndex(1);
        auto* save = form.findChild<QPushButton*>(QStringLiteral("cmdSave"));
        save->click();
        EXPECT_EQ(saved.count(), 0);
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(MessageBox::shown().size(), 1);
        EXPECT_EQ(MessageBox::shown()[0].title, QStringLiteral("Tolvarin"));
        EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Warning);
        EXPECT_EQ(ExamSiteRecord(db()).isEmpty(), true);

        form.findChild<QLineEdit*>(QStringLiteral("txtComputerNo"))->setText(QStringLiteral("01"));
        save->click();
        // A valid save emits saved once, closes the form with Accepted and shows no further
        // message.
        EXPECT_EQ(saved.count(), 1);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(MessageBox::shown().size(), 1);
    }
    // The threshold box's 60 is stored, and 3202 becomes the current area.
    EXPECT_EQ(unitRows(), QStringList{QStringLiteral("3201001|南京一中|01|60")});
    EXPECT_EQ(marks(QStringLiteral("ExamArea")), (QStringList{"3201=0", "3202=1"}));

    // Opened again it shows what was stored.
    FrmUnitInfo2 again(context());
    EXPECT_EQ(again.findChild<QLineEdit*>(QStringLiteral("txtUnitName"))->text(), QStringLiteral("南京一中"));
    // The reopened form selects the stored area.
    EXPECT_EQ(again.findChild<QComboBox*>(QStringLiteral("CmbExamArea"))->currentText(),
              QStringLiteral("[3202]无锡考区"));
}

TEST_F(ExamSiteTest, FormReportsAFailedSaveAndStaysOpen)
{
    FrmUnitInfo2 form(context());
    QSignalSpy saved(&form, &FrmUnitInfo2::saved);
    form.show();
    form.findChild<QLineEdit*>(QStringLiteral("txtUnitNo"))->setText(QStringLiteral("3201001"));
    form.findChild<QLineEdit*>(QStringLiteral("txtComputerNo"))->setText(QStringLiteral("01"));
    // A threshold that is not a number makes the save fail with a critical message; the form stays
    // open and emits nothing.
    form.findChild<QLineEdit*>(QStringLiteral("txtDefaultSim"))->setText(QStringLiteral("sixty"));
    form.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
    EXPECT_EQ(saved.count(), 0);
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(MessageBox::shown()[0].text.startsWith(QStringLiteral("数据保存错误！")));

    // Closing without a successful save never emits saved.
    form.findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(saved.count(), 0);
}

} // namespace

// The login's first-start path: the registered exam-site form opens by name,
// and its saved() signal shows the main window.
TEST_F(ExamSiteTest, RegisteredFormOpensByNameAndSignalsItsSave)
{
    // The registry belongs to the suite-wide context, so windows are registered only if an earlier
    // test has not already done it.
    core::WindowRegistry& windows = context().windows;
    if (!windows.has(QStringLiteral("frmUnitInfo2")))
        core::registerSiteWindows(windows);
    // registerSiteWindows must have registered all four names.
    for (const char* name : {"frmUnitInfo2", "Frmclass", "frmManager", "Fchangepass"})
        EXPECT_TRUE(windows.has(QString::fromLatin1(name))) << name;

    QWidget* form = windows.open(QStringLiteral("frmUnitInfo2"));
    ASSERT_NE(qobject_cast<core::FrmUnitInfo2*>(form), nullptr);
    // The signal is looked up through the meta-object, as a caller holding only a QWidget would
    // have to.
    EXPECT_GE(form->metaObject()->indexOfSignal("saved()"), 0);
    form->close();
}
