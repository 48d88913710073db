/*
 * GoogleTest cases that drive the verification windows through their named child widgets: the
 * session choice Frmselcognclass, the verification screen FrmfiguresCogn, the finder frmfind and
 * the history Frmrecord. Each test seeds candidates, photo records and picture files through
 * VerificationFixture, then opens the choice, which in turn opens the screen. It clicks buttons by
 * object name and checks labels, the message boxes recorded by MessageBox::shown() and rows read
 * back with SQL. Answers to questions are queued with MessageBox::queueAnswer before the click
 * that asks. SetUp registers the windows and session "01" for every test, and TearDown closes any
 * of the four windows still open.
 */
#include "verification/VerificationFixture.h"
#include "verification/WindowTestHelpers.h"

#include "core/photos/ui/FrameBox.h"
#include "core/shell/MainWindowItems.h"
#include "core/shell/ui/FrmMain.h"
#include "core/shell/ui/ShellWindows.h"
#include "core/shell/ui/WindowRegistry.h"
#include "verification/ui/FrmfiguresCogn.h"
#include "verification/ui/Frmrecord.h"
#include "verification/ui/Frmselcognclass.h"
#include "verification/ui/VerificationWindows.h"
#include "verification/ui/frmfind.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

using core::MessageBox;
using verification::FrmfiguresCogn;

namespace {

// Gathers the text of every message box recorded since the last MessageBox::clearShown, in the
// order shown, so a whole sequence can be checked with one QStringList comparison.
QStringList shownTexts()
{
    QStringList texts;
    for (const MessageBox::Shown& box : MessageBox::shown())
        texts.append(box.text);
    return texts;
}

// On-site photos are JPEG files: colours come back close, not exact.
::testing::AssertionResult looksLike(const QImage& picture, const QColor& expected)
{
    // A null image is reported as a failure with a reason rather than sampled.
    if (picture.isNull())
        return ::testing::AssertionFailure() << "no picture";
    // Only one pixel near the top-left corner is read, so the check says nothing about the rest of
    // the image.
    const QColor actual = picture.pixelColor(5, 5);
    // Sum of the per-channel differences, with alpha ignored. For example, (250,3,2) against pure
    // red (255,0,0) gives 5+3+2=10, which is within the limit of 12 and passes.
    const int distance = qAbs(actual.red() - expected.red()) + qAbs(actual.green() - expected.green())
        + qAbs(actual.blue() - expected.blue());
    if (distance <= 12)
        return ::testing::AssertionSuccess();
    // The failure shows both colours by QColor::name, for example "#0000fe is not #ff0000".
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not " << expected.name().toStdString();
}

} // namespace

// Adds window registration and a session to the base fixture, plus helpers that open the windows
// and read their state back as short strings.
class VerificationWindowsTest : public VerificationFixture {
protected:
    void SetUp() override
    {
        // The base SetUp must run first, because the next lines use the context it prepares.
        VerificationFixture::SetUp();
        // Without this registration, windows.open and windows.find by name would not reach the
        // verification windows.
        verification::registerVerificationWindows(context->windows);
        addSession(QStringLiteral("01"));
    }

    void TearDown() override
    {
        // Windows that are not open give a null pointer from find and are skipped, so any mix of
        // open windows is handled.
        for (const char* name : {"frmfind", "Frmrecord", "FrmfiguresCogn", "Frmselcognclass"}) {
            if (QWidget* window = context->windows.find(QString::fromLatin1(name)))
                window->close();
        }
        // Lets the close events and what follows from them run before the next test starts.
        processEvents();
    }

    QWidget* openChoice() { return context->windows.open(QStringLiteral("Frmselcognclass"), true); }

    FrmfiguresCogn* screen() const
    {
        // qobject_cast gives null when no window of that name is open, so tests also use screen()
        // as a presence check.
        return qobject_cast<FrmfiguresCogn*>(context->windows.find(QStringLiteral("FrmfiguresCogn")));
    }

    // The verification screen for the first enabled session, as the session
    // choice opens it.
    FrmfiguresCogn* openScreen(bool photographedOnly = true)
    {
        QWidget* choice = openChoice();
        // The checkbox is set before Command1 is clicked, because its state decides which
        // candidates the screen loads.
        child<QCheckBox>(choice, QStringLiteral("chkNotPhotoed"))->setChecked(photographedOnly);
        // Command1 is the choice's confirm button; on success it closes the choice and shows the
        // screen.
        click(choice, "Command1");
        // Without this step the screen may not be visible yet when it is checked.
        processEvents();
        // EXPECT rather than ASSERT, so this helper can return null; every caller follows with
        // ASSERT_TRUE.
        EXPECT_TRUE(screen() && screen()->isVisible());
        return screen();
    }

    // A photographed candidate of session 01 with one photo record.
    void addPhotographed(const QString& stuNo, const QString& name = QStringLiteral("张三"), const QVariant& status = 4)
    {
        // The default status 4 is the verdict most tests start from; its options read "o-ooX".
        addCandidate({stuNo, QStringLiteral("01"), name, status});
        addPhoto(stuNo, stuNo + QStringLiteral(".jpg"));
    }

    // Checked and enabled flags of the five options, by verdict.
    static QString options(const QWidget* w)
    {
        // One character per verdict 0 to 4: 'X' for checked, 'o' for enabled but unchecked, '-'
        // for disabled. For example, "o-ooX" means verdict 4 is checked and verdict 1 cannot be
        // picked.
        QString state;
        for (int verdict = 0; verdict < 5; ++verdict) {
            auto* option = child<QRadioButton>(w, QStringLiteral("Option1_%1").arg(verdict));
            state += option->isChecked() ? u'X' : (option->isEnabled() ? u'o' : u'-');
        }
        return state;
    }

    // The status bar text is read through the label named StatusBar1Panel1.
    static QString statusBar(const QWidget* w) { return labelText(w, "StatusBar1Panel1"); }

    // Counts every row of the status log, whichever candidate it belongs to.
    int logCount() { return scalar(QStringLiteral("SELECT count(*) FROM status")).toInt(); }
};

TEST_F(VerificationWindowsTest, SessionChoiceTakesOnlyPhotographedCandidatesWhileTicked)
{
    // Adds forty candidates, A001 to A040. Only those after the fifth get a photo, so 35 are
    // photographed and the first of them is A006.
    for (int i = 1; i <= 40; ++i) {
        // Pads to three digits with zeros: 7 gives "A007".
        const QString stuNo = QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0'));
        addCandidate({stuNo});
        if (i > 5)
            addPhoto(stuNo, stuNo + QStringLiteral(".jpg"));
    }

    QWidget* choice = openChoice();
    auto* list = child<QListWidget>(choice, QStringLiteral("List1"));
    // Only session "01" exists, so the list holds one entry, and it starts out selected.
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->isSelected());
    EXPECT_TRUE(child<QCheckBox>(choice, QStringLiteral("chkNotPhotoed"))->isChecked());

    // With the box ticked, the five unphotographed candidates are left out, so the screen shows
    // position 1 of 35.
    FrmfiguresCogn* shown = openScreen(true);
    ASSERT_TRUE(shown);
    // Opening the screen closes the choice.
    EXPECT_FALSE(context->windows.find(QStringLiteral("Frmselcognclass")));
    EXPECT_TRUE(shown->isModal());
    EXPECT_EQ(labelText(shown, "Lblkh"), QStringLiteral("A006"));
    EXPECT_EQ(labelText(shown, "lblRecPostion"), QStringLiteral("当前记录：1/35"));
    EXPECT_EQ(statusBar(shown), QStringLiteral("记录：1/35"));
    EXPECT_EQ(child<QTableView>(shown, QStringLiteral("DataGrid2"))->model()->rowCount(), 35);
    shown->close();
    processEvents();

    // With the box cleared, all forty candidates load, starting at A001.
    shown = openScreen(false);
    ASSERT_TRUE(shown);
    EXPECT_EQ(statusBar(shown), QStringLiteral("记录：1/40"));
    EXPECT_EQ(labelText(shown, "Lblkh"), QStringLiteral("A001"));
    EXPECT_TRUE(MessageBox::shown().isEmpty());
}

TEST_F(VerificationWindowsTest, SessionChoiceRefusals)
{
    // With the box ticked by default, this lone unphotographed candidate leaves the session empty.
    addCandidate({QStringLiteral("A001")}); // never photographed
    QWidget* choice = openChoice();

    // The refusal is a warning, and the choice stays open without opening the screen.
    click(choice, "Command1");
    EXPECT_EQ(shownTexts(), QStringList{"此场次没有考生！请选择其它场次！"});
    EXPECT_EQ(MessageBox::shown().first().icon, MessageBox::Icon::Warning);
    EXPECT_TRUE(choice->isVisible());
    EXPECT_FALSE(screen());

    MessageBox::clearShown();
    // With nothing selected, the confirm button asks for a session instead.
    child<QListWidget>(choice, QStringLiteral("List1"))->clearSelection();
    click(choice, "Command1");
    EXPECT_EQ(shownTexts(), QStringList{"请选择要认证的场次！"});

    // Double-clicking the entry selects it and goes on like "确定(&Y)".
    MessageBox::clearShown();
    auto* list = child<QListWidget>(choice, QStringLiteral("List1"));
    // Unticked, so the unphotographed A001 counts and the screen can open.
    child<QCheckBox>(choice, QStringLiteral("chkNotPhotoed"))->setChecked(false);
    const QPoint entry = list->visualItemRect(list->item(0)).center();
    // The single click selects the entry first, then the double click confirms it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, entry);
    processEvents();
    ASSERT_TRUE(screen());
    EXPECT_EQ(labelText(screen(), "Lblkh"), QStringLiteral("A001"));
    screen()->close();
    processEvents();

    // Esc leaves the candidate list alone.
    const QString source = rsComxzks().source();
    choice = openChoice();
    QTest::keyClick(choice, Qt::Key_Escape);
    processEvents();
    EXPECT_FALSE(context->windows.find(QStringLiteral("Frmselcognclass")));
    EXPECT_EQ(rsComxzks().source(), source);
    EXPECT_EQ(rsComxzks().recordCount(), 1);

    // Without an enabled session there is nothing to choose.
    exec(QStringLiteral("UPDATE class SET cls_enable=0"));
    choice = openChoice();
    EXPECT_EQ(child<QListWidget>(choice, QStringLiteral("List1"))->count(), 0);
    EXPECT_FALSE(child<QPushButton>(choice, QStringLiteral("Command1"))->isEnabled());
}

TEST_F(VerificationWindowsTest, SavingAChangedVerdictLogsItWithItsStamp)
{
    addPhotographed(QStringLiteral("0101"), QStringLiteral("李四"));
    FrmfiguresCogn* w = openScreen();
    ASSERT_TRUE(w);
    // Loaded status 4: verdict 4 is checked, and option 1 is disabled.
    EXPECT_EQ(options(w), QStringLiteral("o-ooX"));
    EXPECT_TRUE(child<QLineEdit>(w, QStringLiteral("Txtshr"))->isReadOnly());

    click(w, "Option1_0");
    click(w, "Cmdsave");
    EXPECT_TRUE(MessageBox::shown().isEmpty()) << shownTexts().join(u'|').toStdString();
    // Saving writes the new verdict to the student row and stamps it with the logged-in user's
    // number and name, joined here with SQLite ||.
    EXPECT_EQ(scalar(QStringLiteral("SELECT stu_status FROM student WHERE stu_no='0101'")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT user_no || user_name FROM student WHERE stu_no='0101'")).toString(),
              QStringLiteral("u07审核员甲"));
    const core::db::Rows rows = logRows(QStringLiteral("0101"));
    ASSERT_EQ(rows.size(), 1);
    // The first four log columns are the new verdict, the previous verdict, the user number and
    // the user name, read back as strings: 4 changed to 0 gives "0","4".
    EXPECT_EQ(rows.values[0].mid(0, 4), (QVariantList{"0", "4", "u07", "审核员甲"}));
    // The stored time is text in this format, so it is parsed before being compared with the
    // clock.
    const QDateTime logged = QDateTime::fromString(rows.value(0, QStringLiteral("sta_modi_time")).toString(),
                                                   QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Allows up to five seconds between the save and this check.
    EXPECT_LE(qAbs(logged.secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_TRUE(stampIntact(QStringLiteral("0101"), rows, 0));

    // After the save the screen shows the stored verdict 0 as loaded, and option 1 stays disabled.
    EXPECT_EQ(options(w), QStringLiteral("X-ooo"));
    EXPECT_EQ(w->loadedStatus(), 0);
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("Txtshr"))->text(), QStringLiteral("审核员甲"));

    // Unchanged: told so, the note is stored all the same.
    auto* note = child<QLineEdit>(w, QStringLiteral("checkCmt"));
    note->setText(QStringLiteral("戴眼镜"));
    // Return in the note field must not trigger a default button, so no box appears.
    QTest::keyClick(note, Qt::Key_Return); // presses no button
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    click(w, "Cmdsave");
    // An unchanged verdict gives one box without an icon. The note is still written to
    // student.Explain, and no log row is added.
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].text, QStringLiteral("认证结果没有变化，不用保存！"));
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::None);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Explain FROM student WHERE stu_no='0101'")).toString(),
              QStringLiteral("戴眼镜"));
    EXPECT_EQ(logCount(), 1);
}

TEST_F(VerificationWindowsTest, ADatabaseFailureIsShownAndTheScreenGoesOn)
{
    addPhotographed(QStringLiteral("0101"));
    FrmfiguresCogn* w = openScreen();
    ASSERT_TRUE(w);
    // The trigger aborts every insert into status with a known message, so the save fails partway
    // through.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON status BEGIN SELECT RAISE(ABORT, '写入被拒绝'); END"));

    click(w, "Option1_2");
    click(w, "Cmdsave");
    ASSERT_EQ(MessageBox::shown().size(), 1);
    // The database error is shown as a critical box that contains the trigger's message.
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(MessageBox::shown()[0].text.contains(QStringLiteral("写入被拒绝")));
    // Neither the new verdict nor the user name reaches the student row, and the screen keeps 4 as
    // its loaded status.
    EXPECT_EQ(scalar(QStringLiteral("SELECT stu_status FROM student WHERE stu_no='0101'")).toInt(), 4);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT user_name FROM student WHERE stu_no='0101'")).isNull());
    EXPECT_EQ(w->loadedStatus(), 4);

    // With the trigger gone, verdict 2 is still selected, so saving again succeeds. Only this save
    // logs a row, because the failed one left none.
    exec(QStringLiteral("DROP TRIGGER refuse"));
    MessageBox::clearShown();
    click(w, "Cmdsave");
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("SELECT stu_status FROM student WHERE stu_no='0101'")).toInt(), 2);
    EXPECT_EQ(logCount(), 1);
}

TEST_F(VerificationWindowsTest, AVerdictChangedByAnotherCopyIsShownAndTheNextSaveGoesThrough)
{
    addPhotographed(QStringLiteral("0101"));
    FrmfiguresCogn* w = openScreen();
    ASSERT_TRUE(w);
    // Another program copy stores its verdict after the screen read the row.
    exec(QStringLiteral("UPDATE student SET stu_status=3, user_name='审核员乙' WHERE stu_no='0101'"));

    click(w, "Option1_2");
    // The save sees the mismatch, shows a critical box, logs nothing and reloads the row, so
    // verdict 3 and the other reviewer's name appear.
    click(w, "Cmdsave");
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Critical);
    EXPECT_EQ(logCount(), 0);
    EXPECT_EQ(w->loadedStatus(), 3);
    EXPECT_TRUE(child<QRadioButton>(w, QStringLiteral("Option1_3"))->isChecked());
    EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("Txtshr"))->text(), QStringLiteral("审核员乙"));

    MessageBox::clearShown();
    // The verdict has to be picked again because the reload reset the options. The save then goes
    // from the reloaded 3 to 2, and the log row reads "2","3".
    click(w, "Option1_2");
    click(w, "Cmdsave");
    EXPECT_TRUE(MessageBox::shown().isEmpty()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT stu_status FROM student WHERE stu_no='0101'")).toInt(), 2);
    const core::db::Rows rows = logRows(QStringLiteral("0101"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.values[0].mid(0, 2), (QVariantList{"2", "3"}));
}

TEST_F(VerificationWindowsTest, CandidateWithoutAVerdictOptionWritesNothing)
{
    // Status -1 matches no option, and status 1 checks option 1.
    addPhotographed(QStringLiteral("0101"), QStringLiteral("甲"), -1);
    addPhotographed(QStringLiteral("0102"), QStringLiteral("乙"), 1);
    exec(QStringLiteral("CREATE TABLE writes(n)"));
    // Counts every UPDATE on student, so the test can show that no write happens even to the note.
    exec(QStringLiteral("CREATE TRIGGER counted AFTER UPDATE ON student BEGIN INSERT INTO writes VALUES(1); END"));
    FrmfiguresCogn* w = openScreen();
    ASSERT_TRUE(w);
    // With no verdict loaded, nothing is checked and all five options are enabled.
    EXPECT_EQ(options(w), QStringLiteral("ooooo"));
    EXPECT_EQ(w->loadedStatus(), -1);

    // Nothing is selected, so the save reports no change.
    click(w, "Cmdsave");
    EXPECT_EQ(shownTexts(), QStringList{"认证结果没有变化，不用保存！"});
    MessageBox::clearShown();
    click(w, "Cmdxyw"); // no question: there is no verdict to save
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    EXPECT_EQ(labelText(w, "Lblkh"), QStringLiteral("0102"));
    // Status 1 checks option 1 and disables options 0, 2 and 3; only option 4 stays open.
    EXPECT_EQ(options(w), QStringLiteral("-X--o"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM writes")).toInt(), 0);
    EXPECT_EQ(logCount(), 0);
}

TEST_F(VerificationWindowsTest, PreviousAndNextAskFirstAndStopAtTheEnds)
{
    for (int i = 1; i <= 25; ++i)
        addPhotographed(QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0')));
    FrmfiguresCogn* w = openScreen();
    ASSERT_TRUE(w);
    auto* previous = child<QPushButton>(w, QStringLiteral("Cmdsyw"));
    auto* next = child<QPushButton>(w, QStringLiteral("Cmdxyw"));

    // At the first: no question without a change, then the end message.
    click(w, "Cmdsyw");
    // At the first record, the previous button gives an information box and turns itself off, and
    // the record stays K01.
    EXPECT_EQ(shownTexts(), QStringList{"当前考生是第一位"});
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Information);
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_EQ(labelText(w, "Lblkh"), QStringLiteral("K01"));
    EXPECT_EQ(statusBar(w), QStringLiteral("记录：1/25"));

    // A changed verdict is offered for saving; No moves without writing.
    MessageBox::clearShown();
    click(w, "Option1_3");
    // The answer is queued before the click, because the question is asked during the click.
    MessageBox::queueAnswer(MessageBox::No);
    click(w, "Cmdxyw");
    // Answering No moves on to K02 with nothing written and turns the previous button back on.
    EXPECT_EQ(shownTexts(), QStringList{"认证结果已改变，是否保存？"});
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Question);
    EXPECT_TRUE(previous->isEnabled());
    EXPECT_EQ(logCount(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM student WHERE stu_status<>4")).toInt(), 0);
    // The verdict on K02 is unchanged, so this move goes to K03 without asking.
    click(w, "Cmdxyw");
    EXPECT_EQ(statusBar(w), QStringLiteral("记录：3/25"));
    EXPECT_EQ(labelText(w, "lblRecPostion"), QStringLiteral("当前记录：3/25"));
    EXPECT_EQ(labelText(w, "Lblkh"), QStringLiteral("K03"));

    // Yes saves before the move.
    MessageBox::clearShown();
    click(w, "Option1_0");
    MessageBox::queueAnswer(MessageBox::Yes);
    // Answering Yes saves verdict 0 on K03 first, giving one log row, and only then moves back to
    // K02.
    click(w, "Cmdsyw");
    EXPECT_EQ(scalar(QStringLiteral("SELECT stu_status FROM student WHERE stu_no='K03'")).toInt(), 0);
    EXPECT_EQ(logCount(), 1);
    EXPECT_EQ(labelText(w, "Lblkh"), QStringLiteral("K02"));

    // At the last: the end message, "下一位" off until "上一位" is used.
    ASSERT_TRUE(rsComxzks().moveLast());
    w->msetcontrols();
    MessageBox::clearShown();
    // At the last record the next button shows the end message and turns itself off.
    click(w, "Cmdxyw");
    EXPECT_EQ(shownTexts(), QStringList{"当前考生是最后一位了"});
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(labelText(w, "Lblkh"), QStringLiteral("K25"));
    EXPECT_EQ(statusBar(w), QStringLiteral("记录：25/25"));
    // Moving back turns the next button on again.
    click(w, "Cmdsyw");
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(labelText(w, "Lblkh"), QStringLiteral("K24"));
}

TEST_F(VerificationWindowsTest, RegistrationPhotoFitsItsBox)
{
    struct Case {
        QSize picture;
        QSize shown;
    };
    // The box is at most 174 by 240. Pictures are scaled down by the smaller ratio and never
    // enlarged. For 300x400 the ratios are 174/300=0.58 and 240/400=0.6, so 0.58 gives 174x232.
    // For 200x150 the ratio 0.87 gives 174x130.5, drawn as 131.
    const Case cases[] = {
        {{300, 400}, {174, 232}},
        {{100, 150}, {100, 150}},
        {{200, 150}, {174, 131}}, // 130.5 pixels, drawn rounded
        {{174, 240}, {174, 240}},
    };
    int i = 0;
    for (const Case& c : cases) {
        const QString stuNo = QStringLiteral("P%1").arg(++i);
        addCandidate({stuNo, QStringLiteral("01"), QStringLiteral("张三"), 4, i, QStringLiteral("101"),
                      QStringLiteral("计算机"), stuNo + QStringLiteral(".jpg")});
        addPhoto(stuNo, QStringLiteral("x.jpg"));
        // The registration picture goes under pic/ by the file name stored with the candidate. The
        // on-site photo record above only makes the candidate count as photographed.
        writePicture(dataPath(QStringLiteral("pic/") + stuNo + QStringLiteral(".jpg")), c.picture);
    }
    // A candidate with a sub-folder takes the photo from there; a missing
    // file leaves the box empty at its full size.
    addCandidate({QStringLiteral("P5"),
                  QStringLiteral("01"),
                  QStringLiteral("张三"),
                  4,
                  5,
                  {},
                  {},
                  QStringLiteral("s.jpg"),
                  QStringLiteral(" sub ")});
    addPhoto(QStringLiteral("P5"), QStringLiteral("x.jpg"));
    writePicture(dataPath(QStringLiteral("pic/s.jpg")), {100, 100});
    writePicture(dataPath(QStringLiteral("pic/sub/s.jpg")), {120, 60});
    addCandidate(
        {QStringLiteral("P6"), QStringLiteral("01"), QStringLiteral("张三"), 4, 6, {}, {}, QStringLiteral("gone.jpg")});
    addPhoto(QStringLiteral("P6"), QStringLiteral("x.jpg"));

    FrmfiguresCogn* w = openScreen();
    ASSERT_TRUE(w);
    auto* image = child<QLabel>(w, QStringLiteral("Image1"));
    // Every picture must keep this top-left corner however it is scaled.
    const QPoint corner = image->pos();
    // The cases are shown in insertion order, P1 to P4, one step of the next button each.
    for (const Case& c : cases) {
        SCOPED_TRACE(labelText(w, "Lblkh").toStdString());
        EXPECT_EQ(image->size(), c.shown);
        EXPECT_EQ(image->pos(), corner);
        EXPECT_FALSE(image->pixmap().isNull());
        click(w, "Cmdxyw");
    }
    EXPECT_EQ(labelText(w, "Lblkh"), QStringLiteral("P5"));
    EXPECT_EQ(image->pixmap().size(), QSize(120, 60));
    EXPECT_EQ(image->size(), QSize(120, 60));
    click(w, "Cmdxyw");
    // The missing file leaves the label with no pixmap, at the full 174x240.
    EXPECT_TRUE(image->pixmap().isNull());
    EXPECT_EQ(image->size(), QSize(174, 240));
    // P6 gives empty values for these two fields, and the labels stay empty.
    EXPECT_TRUE(labelText(w, "Lblkc").isEmpty());
    EXPECT_TRUE(labelText(w, "Lblkm").isEmpty());
}

TEST_F(VerificationWindowsTest, OnsitePhotoWithItsCropRectangle)
{
    addCandidate({QStringLiteral("0101"),
                  QStringLiteral("01"),
                  QStringLiteral("张三"),
                  4,
                  1,
                  {},
                  {},
                  {},
                  {},
                  QStringLiteral("320101")});
    // Three on-site photos with different times. The stored pairs are crop positions, and the
    // middle record has none.
    addPhoto(QStringLiteral("0101"), QStringLiteral("old.jpg"), 150.0, 300.0, QStringLiteral("2026-12-14 08:00:00"));
    addPhoto(QStringLiteral("0101"), QStringLiteral("mid.jpg"), QVariant(), QVariant(),
             QStringLiteral("2026-12-14 08:10:00"));
    // The trailing space in the stored name is trimmed before the file is opened.
    addPhoto(QStringLiteral("0101"), QStringLiteral("new.jpg "), 720.0, 240.0, QStringLiteral("2026-12-14 08:20:00"));
    writePicture(dataPath(QStringLiteral("paizhao/01/old.jpg")), {320, 240}, Qt::red);
    writePicture(dataPath(QStringLiteral("paizhao/01/mid.jpg")), {320, 240}, Qt::green);
    writePicture(dataPath(QStringLiteral("paizhao/01/new.jpg")), {320, 240}, Qt::blue);
    // The card picture is found in cardPic by the candidate's identity number.
    writePicture(dataPath(QStringLiteral("cardPic/320101.jpg")), {102, 126});
    // Stored names that would leave their folder count as missing files.
    addCandidate({QStringLiteral("0102"),
                  QStringLiteral("01"),
                  QStringLiteral("李四"),
                  4,
                  2,
                  {},
                  {},
                  {},
                  {},
                  QStringLiteral("../../x")});
    // Once resolved from paizhao/01, this name would reach the existing old.jpg, and it must still
    // count as missing.
    addPhoto(QStringLiteral("0102"), QStringLiteral("../01/old.jpg"));

    FrmfiguresCogn* w = openScreen();
    ASSERT_TRUE(w);
    auto* photo = child<core::FrameBox>(w, QStringLiteral("Image2"));
    auto* shape = child<QWidget>(w, QStringLiteral("Shape1"));
    EXPECT_FALSE(child<QLabel>(w, QStringLiteral("cardImage"))->pixmap().isNull());
    // The newest record is shown first.
    EXPECT_TRUE(looksLike(photo->picture(), Qt::blue)); // the newest, its name trimmed
    EXPECT_TRUE(shape->isVisible());
    // In these numbers each expected frame position is the stored value over 15: 720/15=48 and
    // 240/15=16. Later, 150/15=10 and 300/15=20.
    EXPECT_EQ(shape->geometry(), QRect(48, 16, 150, 210));

    auto* records = child<QTableView>(w, QStringLiteral("DataGrid1"));
    // Rows run newest first, so row 2 is the oldest, red photo and row 1 the green one with no
    // crop.
    ASSERT_EQ(records->model()->rowCount(), 3);
    const auto doubleClick = [&](int row) {
        const QPoint at = records->visualRect(records->model()->index(row, 0)).center();
        QTest::mouseClick(records->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(records->viewport(), Qt::LeftButton, {}, at);
        processEvents();
    };
    // A double click on a row loads that record's photo and crop frame.
    doubleClick(2);
    EXPECT_TRUE(looksLike(photo->picture(), Qt::red));
    EXPECT_TRUE(shape->isVisible());
    EXPECT_EQ(shape->pos(), QPoint(10, 20));
    doubleClick(1); // taken over from elsewhere: no crop position
    EXPECT_TRUE(looksLike(photo->picture(), Qt::green));
    // A record without a crop position hides the frame.
    EXPECT_FALSE(shape->isVisible());

    click(w, "Cmdxyw");
    EXPECT_EQ(labelText(w, "Lblkh"), QStringLiteral("0102"));
    // The escaping names give no on-site photo, no frame and no card picture, and no message box
    // either.
    EXPECT_TRUE(photo->picture().isNull());
    EXPECT_FALSE(shape->isVisible());
    EXPECT_TRUE(child<QLabel>(w, QStringLiteral("cardImage"))->pixmap().isNull());
    EXPECT_TRUE(MessageBox::shown().isEmpty());
}

TEST_F(VerificationWindowsTest, SessionBoxAndGridPick)
{
    for (int i = 1; i <= 4; ++i)
        addPhotographed(QStringLiteral("0%1").arg(i), QStringLiteral("考生%1").arg(i));
    // Session "02" is added with its flag false, and its only candidate is unphotographed.
    addSession(QStringLiteral("02"), false);
    addCandidate({QStringLiteral("0201"), QStringLiteral("02")}); // never photographed
    FrmfiguresCogn* w = openScreen();
    ASSERT_TRUE(w);

    // The last row of a list that fits the grid.
    auto* grid = child<QTableView>(w, QStringLiteral("DataGrid2"));
    ASSERT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("座位号"));
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    // Clicking any cell of a row moves the screen to that candidate. Here it is the last row,
    // giving 4/4.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(3, 1)).center());
    processEvents();
    EXPECT_EQ(labelText(w, "Lblkh"), QStringLiteral("04"));
    EXPECT_EQ(labelText(w, "Lblxm"), QStringLiteral("考生4"));
    EXPECT_EQ(labelText(w, "lblRecPostion"), QStringLiteral("当前记录：4/4"));
    EXPECT_EQ(options(w), QStringLiteral("o-ooX"));

    auto* sessions = child<QComboBox>(w, QStringLiteral("cmbClsNo"));
    // The session box lists both sessions, including "02".
    ASSERT_EQ(sessions->count(), 2);
    EXPECT_EQ(sessions->itemText(1), QStringLiteral("02"));
    sessions->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated in Qt, so the signal is emitted by hand to run
    // the screen's handler.
    emit sessions->activated(1);
    EXPECT_EQ(shownTexts(), QStringList{"此场次没有考生！请选择其它场次！"});
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Warning);
    // After the warning the screen holds an empty list: 0/0 and an empty grid.
    EXPECT_EQ(statusBar(w), QStringLiteral("记录：0/0"));
    EXPECT_EQ(grid->model()->rowCount(), 0);

    // With an empty list every button does nothing.
    MessageBox::clearShown();
    // Save, previous, next, find and history each do nothing on an empty list, and a double click
    // on the record grid does nothing either.
    for (const char* button : {"Cmdsave", "Cmdsyw", "Cmdxyw", "Cmddw", "Cmdrec"})
        click(w, button);
    QTest::mouseDClick(child<QTableView>(w, QStringLiteral("DataGrid1"))->viewport(), Qt::LeftButton);
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    EXPECT_FALSE(context->windows.find(QStringLiteral("frmfind")));
    EXPECT_FALSE(context->windows.find(QStringLiteral("Frmrecord")));
    EXPECT_EQ(logCount(), 0);

    sessions->setCurrentIndex(0);
    // Going back to "01" reloads its four candidates at the first one.
    emit sessions->activated(0);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(labelText(w, "Lblcc"), QStringLiteral("01"));
    EXPECT_EQ(labelText(w, "Lblkh"), QStringLiteral("01"));
    EXPECT_EQ(statusBar(w), QStringLiteral("记录：1/4"));
}

TEST_F(VerificationWindowsTest, FinderMovesTheScreen)
{
    addPhotographed(QStringLiteral("0101"), QStringLiteral("李四"));
    addPhotographed(QStringLiteral("0102"), QStringLiteral("王五"));
    addPhotographed(QStringLiteral("0103"), QStringLiteral("王五"));
    FrmfiguresCogn* w = openScreen();
    ASSERT_TRUE(w);

    const auto search = [&](const QString& number, const QString& name) {
        // Each search opens a new finder from Cmddw and fills both fields. It returns the finder
        // if it is still open, or null once a match has closed it.
        click(w, "Cmddw");
        QWidget* finder = context->windows.find(QStringLiteral("frmfind"));
        EXPECT_TRUE(finder && finder->isVisible() && finder->isModal());
        child<QLineEdit>(finder, QStringLiteral("Txtkh"))->setText(number);
        child<QLineEdit>(finder, QStringLiteral("Txtxm"))->setText(name);
        click(finder, "Cmdsearch");
        processEvents();
        return context->windows.find(QStringLiteral("frmfind"));
    };

    // When a number is given it decides the match even if the name points elsewhere, and the
    // finder closes on success.
    EXPECT_FALSE(search(QStringLiteral("0103"), QStringLiteral("李四"))); // the number wins; found: closed
    EXPECT_EQ(labelText(w, "Lblkh"), QStringLiteral("0103"));
    EXPECT_EQ(statusBar(w), QStringLiteral("记录：3/3"));
    EXPECT_EQ(labelText(w, "lblRecPostion"), QStringLiteral("当前记录：3/3"));

    // A number that is not found gives a warning, leaves the finder open and does not move the
    // screen.
    QWidget* finder = search(QStringLiteral("0109"), {});
    EXPECT_TRUE(finder);
    EXPECT_EQ(shownTexts(), QStringList{"没有找到！"});
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Warning);
    EXPECT_EQ(labelText(w, "Lblkh"), QStringLiteral("0103"));
    EXPECT_EQ(statusBar(w), QStringLiteral("记录：3/3"));

    // Nothing typed: nothing happens.
    MessageBox::clearShown();
    // The name field is already empty, so clearing the number leaves nothing to search for.
    child<QLineEdit>(finder, QStringLiteral("Txtkh"))->clear();
    click(finder, "Cmdsearch");
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    EXPECT_TRUE(finder->isVisible());
    finder->close();
    processEvents();

    // Two candidates share this name, and the earlier record, 0102, is chosen.
    EXPECT_FALSE(search({}, QStringLiteral("王五")));
    EXPECT_EQ(labelText(w, "Lblkh"), QStringLiteral("0102"));
}

TEST_F(VerificationWindowsTest, HistoryListsEachChange)
{
    addPhotographed(QStringLiteral("0101"));
    FrmfiguresCogn* w = openScreen();
    ASSERT_TRUE(w);
    // Two saves, 4 to 0 and then 0 to 3, give two log rows.
    click(w, "Option1_0");
    click(w, "Cmdsave");
    click(w, "Option1_3");
    click(w, "Cmdsave");
    ASSERT_EQ(logCount(), 2);

    click(w, "Cmdrec");
    QWidget* history = context->windows.find(QStringLiteral("Frmrecord"));
    ASSERT_TRUE(history && history->isVisible() && history->isModal());
    const QAbstractItemModel* model = child<QTableView>(history, QStringLiteral("DataGrid1"))->model();
    QStringList headings;
    for (int c = 0; c < model->columnCount(); ++c)
        headings.append(model->headerData(c, Qt::Horizontal).toString());
    // Column 3 is the time of the check. Only its presence is tested, because its value depends on
    // the clock.
    EXPECT_EQ(headings, (QStringList{"考号", "上次审核结果", "审核人", "审核时间", "当前审核结果"}));
    ASSERT_EQ(model->rowCount(), 2);
    const auto cell = [&](int row, int column) { return model->index(row, column).data().toString(); };
    // Status 4 shows as empty text in the previous-verdict column, while 0 and 3 show as the words
    // "正常" and "疑似".
    EXPECT_EQ((QStringList{cell(0, 0), cell(0, 1), cell(0, 2), cell(0, 4)}), (QStringList{"0101", "", "u07", "正常"}));
    EXPECT_EQ((QStringList{cell(1, 0), cell(1, 1), cell(1, 2), cell(1, 4)}),
              (QStringList{"0101", "正常", "u07", "疑似"}));
    EXPECT_FALSE(cell(1, 3).isEmpty());

    QTest::keyClick(history, Qt::Key_Escape);
    processEvents();
    EXPECT_FALSE(context->windows.find(QStringLiteral("Frmrecord")));
    // Closing the history by Esc or by Command1 must also close its recordset.
    EXPECT_FALSE(env().rsComrdjl().isOpen());

    click(w, "Cmdrec");
    history = context->windows.find(QStringLiteral("Frmrecord"));
    ASSERT_TRUE(history);
    click(history, "Command1");
    processEvents();
    EXPECT_FALSE(context->windows.find(QStringLiteral("Frmrecord")));
    EXPECT_FALSE(env().rsComrdjl().isOpen());
}

TEST_F(VerificationWindowsTest, WindowsFitTheScreen)
{
    addPhotographed(QStringLiteral("0101"));
    FrmfiguresCogn* w = openScreen();
    ASSERT_TRUE(w);
    click(w, "Cmddw");
    // cmdCancel closes the finder, so the only windows left to measure are the screen and the
    // history.
    click(context->windows.find(QStringLiteral("frmfind")), "cmdCancel");
    click(w, "Cmdrec");
    for (const char* name : {"FrmfiguresCogn", "Frmrecord"}) {
        QWidget* window = context->windows.find(QString::fromLatin1(name));
        ASSERT_TRUE(window) << name;
        // Frame sizes include the window border and must fit a 1024x768 screen.
        EXPECT_LE(window->frameGeometry().width(), 1024) << name;
        EXPECT_LE(window->frameGeometry().height(), 768) << name;
    }
    EXPECT_EQ(w->windowTitle(), QStringLiteral("考生身份认证"));
}

TEST_F(VerificationWindowsTest, VerifiedFromTheMainWindow)
{
    // The shell windows are registered so that the main window can open the choice by name through
    // its menu.
    core::registerShellWindows(context->windows);
    exec(QStringLiteral(
        "INSERT INTO unit(examunit_no, examunit_name, examunit_computer_no) VALUES('3201','考点','01')"));
    addPhotographed(QStringLiteral("0101"), QStringLiteral("李四"));

    auto* main = qobject_cast<core::FrmMain*>(context->windows.open(core::WindowName::Main));
    ASSERT_TRUE(main);
    // With only the second of the four rights set, both the menu action and the toolbar action are
    // enabled.
    main->applyRights({false, true, false, false});
    for (const char* name : {"mnusfhd", "sfhd"}) {
        auto* item = main->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_TRUE(item) << name;
        EXPECT_TRUE(item->isEnabled()) << name;
    }
    // The menu action opens the session choice as a modal window.
    main->findChild<QAction*>(QStringLiteral("mnusfhd"))->trigger();
    QWidget* choice = context->windows.find(QStringLiteral("Frmselcognclass"));
    ASSERT_TRUE(choice && choice->isVisible() && choice->isModal());

    click(choice, "Command1");
    processEvents();
    ASSERT_TRUE(screen() && screen()->isVisible());
    click(screen(), "Option1_0");
    click(screen(), "Cmdsave");
    const core::db::Rows rows = logRows(QStringLiteral("0101"));
    ASSERT_EQ(rows.size(), 1);
    // Saving from a screen opened through the menu must log and stamp the same way as the direct
    // path.
    EXPECT_TRUE(stampIntact(QStringLiteral("0101"), rows, 0));
    screen()->close();
    // TearDown closes only the verification windows, so the main window is deleted here, and
    // processEvents runs that deletion.
    main->deleteLater();
    processEvents();
}
