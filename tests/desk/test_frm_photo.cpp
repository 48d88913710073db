/*
 * Drives the photo desk window FrmPhoto through its widgets as an operator would. The tests cover
 * opening over the enabled sessions and choosing a candidate by list, by typed exam number or by
 * the end of one. They also cover grabbing a still from the capture source, framing it with the
 * crop rectangle, and handing over to the size and viewer windows. The fixture supplies the
 * database, the file tree and the AppContext. MessageBox::shown() lists the messages raised, so
 * tests clear it before the step they check. Input is sent synchronously, so each expectation
 * reads the state right after the event.
 */
#include "core/photos/ui/FrameBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/WindowRegistry.h"
#include "desk/DeskFixture.h"
#include "desk/ui/CaptureWindow.h"
#include "desk/ui/DeskWindows.h"
#include "desk/ui/FrmPhoto.h"
#include "platform/capture/CaptureSource.h"
#include "platform/capture/PatternSource.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

using core::MessageBox;
using desk::FrmPhoto;

namespace {

::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 12)
{
    // Sums the absolute channel differences, so a JPEG round trip or a scaling that moves each
    // channel by a few levels still passes. For example, (200, 4, 3) against (200, 0, 0) is 7,
    // within the default 12.
    const int distance = qAbs(actual.red() - expected.red()) + qAbs(actual.green() - expected.green())
        + qAbs(actual.blue() - expected.blue());
    if (distance <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not " << expected.name().toStdString();
}

// Shared steps and widget lookups for the desk tests, built on the fixture's database and context.
class FrmPhotoTest : public DeskFixture {
protected:
    // Opens the desk as its opener does: the sessions, then show().
    std::unique_ptr<FrmPhoto> openDesk(const QStringList& sessions)
    {
        auto desk = std::make_unique<FrmPhoto>(*context);
        desk->setEnabledSessions(sessions);
        desk->show();
        // Checked here so that a desk refusing to open fails every test that relies on it, at this
        // point.
        EXPECT_TRUE(desk->isVisible());
        return desk;
    }

    // The accessors look widgets up by the names the desk gives them, so renaming a widget in the
    // desk means renaming it here.
    static QComboBox* cboStuNo(const FrmPhoto& d) { return child<QComboBox>(d, "cboStuNo"); }
    static QLineEdit* Txtwsno(const FrmPhoto& d) { return child<QLineEdit>(d, "Txtwsno"); }
    static QPushButton* button(const FrmPhoto& d, const char* name) { return child<QPushButton>(d, name); }
    static QString line(const FrmPhoto& d) { return child<QLabel>(d, "lblStuInfo2")->text(); }
    static core::FrameBox* imgPhoto(const FrmPhoto& d) { return child<core::FrameBox>(d, "imgPhoto"); }
    static QWidget* Shape1(const FrmPhoto& d) { return child<QWidget>(d, "Shape1"); }
    static QWidget* Picavi(const FrmPhoto& d) { return child<QWidget>(d, "Picavi"); }
    static QListWidget* lstPhotos(const FrmPhoto& d) { return child<QListWidget>(d, "lstPhotos"); }

    // Reads every item text in order, so a whole list can be compared at once.
    static QStringList items(const QComboBox* combo)
    {
        QStringList all;
        for (int i = 0; i < combo->count(); ++i)
            all.append(combo->itemText(i));
        return all;
    }

    // "enabled" flags of cmdPhoto, Cmdsave, cmdCancel, cboStuNo, Txtwsno, lstPhotos.
    static std::vector<bool> enabledStates(const FrmPhoto& d)
    {
        std::vector<bool> states;
        // Tests compare the whole vector, so this order is fixed; for example, {false, true, true,
        // false, false, false} is the state of a pending still.
        for (const char* name : {"cmdPhoto", "Cmdsave", "cmdCancel", "cboStuNo", "Txtwsno", "lstPhotos"})
            states.push_back(child<QWidget>(d, name)->isEnabled());
        return states;
    }

    // setCurrentIndex alone does not emit activated, which Qt keeps for user choices, so the
    // signal is emitted by hand to run the desk's handling of a list choice. The ASSERT_GE returns
    // only from this helper; the calling test goes on.
    static void chooseFromList(FrmPhoto& d, const QString& stuNo)
    {
        QComboBox* combo = cboStuNo(d);
        const int index = combo->findText(stuNo);
        ASSERT_GE(index, 0) << stuNo.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    // Setting the text changes nothing by itself; the Return key is what starts the lookup.
    static void typeEndDigits(FrmPhoto& d, const QString& typed)
    {
        Txtwsno(d)->setText(typed);
        QTest::keyClick(Txtwsno(d), Qt::Key_Return);
    }

    // button is the one that changed and buttons are those held after the event, so a drag move
    // passes NoButton and LeftButton. sendEvent delivers at once, without an event loop.
    static void sendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
                          Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    // Mirrors the store test's data: S1 open with five candidates, two of them with % and _ in
    // their numbers, and one candidate in the closed S2.
    void addStandardCandidates()
    {
        addSession(QStringLiteral("S1"), true);
        addSession(QStringLiteral("S2"), false);
        for (const char* stuNo : {"2601010212", "2601010112", "260101A%7", "260101B_9", "260101C99"})
            addCandidate(QString::fromUtf8(stuNo), QStringLiteral("S1"));
        addCandidate(QStringLiteral("2602010555"), QStringLiteral("S2"));
    }
};

TEST_F(FrmPhotoTest, OpeningListsTheCandidatesOfEveryEnabledSessionInOrder)
{
    allowSeveralEnabledSessions();
    addSession(QStringLiteral("S1"), true);
    addSession(QStringLiteral("S2"), true, QStringLiteral("2026-05-01 07:30:00"));
    addSession(QStringLiteral("S3"), false);
    addCandidate(QStringLiteral("S2-002"), QStringLiteral("S2"));
    addCandidate(QStringLiteral("S1-001"), QStringLiteral("S1"));
    Candidate photographed{QStringLiteral("S2-001"), QStringLiteral("S2")};
    photographed.photographed = true;
    addCandidate(photographed);
    addCandidate(QStringLiteral("S3-001"), QStringLiteral("S3"));
    // The settings row gives the crop size checked below.
    exec("UPDATE system SET photowidth=2505, photoheight=3555");

    auto desk = openDesk({QStringLiteral("S1"), QStringLiteral("S2")});
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    EXPECT_EQ(desk->windowTitle(), QStringLiteral("入场拍照"));
    // Only the enabled sessions' candidates appear, sorted by exam number whatever the insert
    // order; S3's candidate is left out.
    EXPECT_EQ(items(cboStuNo(*desk)),
              (QStringList{QStringLiteral("S1-001"), QStringLiteral("S2-001"), QStringLiteral("S2-002")}));
    EXPECT_TRUE(cboStuNo(*desk)->currentText().isEmpty());
    EXPECT_EQ(child<QLineEdit>(*desk, "txtClsNo")->text(), QStringLiteral("S1,S2"));
    EXPECT_EQ(desk->computerNo(), QStringLiteral("07"));
    // The status line counts the one photographed candidate out of the three listed.
    EXPECT_EQ(child<QLabel>(*desk, "StatusBar1Panel1")->text(), QStringLiteral("已拍照人数：1   总人数：3"));
    // Waiting: nothing chosen, nothing to grab or save.
    EXPECT_EQ(enabledStates(*desk), (std::vector<bool>{false, false, false, true, true, true}));
    EXPECT_EQ(desk->focusWidget(), Txtwsno(*desk));

    // The crop rectangle takes the size of the settings row.
    EXPECT_FLOAT_EQ(desk->cropRectangle().width(), 2505);
    EXPECT_FLOAT_EQ(desk->cropRectangle().height(), 3555);
    // A session without a start time gets one; a started one keeps its own.
    const auto starts = db().query(QStringLiteral("SELECT cls_start_time1 FROM class ORDER BY cls_no"));
    ASSERT_TRUE(starts);
    // S1 had no start and now has one; S3, closed, stays null.
    EXPECT_FALSE(starts->values[0][0].toString().isEmpty());
    EXPECT_EQ(starts->values[1][0], QVariant(QStringLiteral("2026-05-01 07:30:00")));
    EXPECT_TRUE(starts->values[2][0].isNull());

    // The live picture: a 320 x 240 window filling the centred preview box.
    ASSERT_TRUE(desk->captureWindow());
    EXPECT_EQ(desk->captureWindow()->windowTitle(), QStringLiteral("视频捕获"));
    EXPECT_EQ(desk->captureWindow()->geometry(), QRect(0, 0, 320, 240));
    // The preview is 320 x 240 pixels, 4800 x 3600 twips at the 15 twips per pixel that the
    // numbers in these tests bear out.
    EXPECT_EQ(Picavi(*desk)->geometry(), QRect(33, 50, 320, 240));
    EXPECT_TRUE(desk->captureSource()->connected());
    EXPECT_TRUE(desk->captureSource()->previewing());
    EXPECT_EQ(desk->captureSource()->previewRate(), 66);
    EXPECT_EQ(desk->captureWindow()->shownFrame().size(), QSize(320, 240));

    // The controls whose behaviour comes with the card reader and the upload:
    // the registration records are not on the server, so the upload is off.
    EXPECT_FALSE(child<QCheckBox>(*desk, "CardEnable")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*desk, "checkUpDate")->isChecked());
    EXPECT_FALSE(child<QTimer>(*desk, "Timer1")->isActive());
    EXPECT_FALSE(child<QTimer>(*desk, "Timer2")->isActive());
    EXPECT_TRUE(child<QLabel>(*desk, "Label6"));
}

TEST_F(FrmPhotoTest, DoesNotOpenWithoutSiteRecordOrComputerNumber)
{
    addStandardCandidates();
    struct Case {
        const char* sql;
        MessageBox::Icon icon;
        QString text;
    };
    const Case cases[] = {
        {"DELETE FROM unit", MessageBox::Icon::Critical, QStringLiteral("没有设置考点信息，无法拍照，请先设置！")},
        {"UPDATE unit SET examunit_computer_no='   '", MessageBox::Icon::Warning,
         QStringLiteral("没有设置此机的摄像机号！无法拍照！请在考点信息中设置！")},
        {"UPDATE unit SET examunit_computer_no=NULL", MessageBox::Icon::Warning,
         QStringLiteral("没有设置此机的摄像机号！无法拍照！请在考点信息中设置！")},
    };
    // Each case restores the unit row with computer number 07 before applying its change, so only
    // one defect is present at a time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        exec("DELETE FROM unit");
        exec("INSERT INTO unit(examunit_no, examunit_computer_no) VALUES('3201','07')");
        exec(c.sql);
        MessageBox::clearShown();
        FrmPhoto desk(*context);
        QSignalSpy finished(&desk, &QDialog::finished);
        desk.setEnabledSessions({QStringLiteral("S1")});
        desk.show();
        // A refused desk never becomes visible, finishes once as a dialog and never creates its
        // capture window. Three blanks count as no number, the same as NULL.
        EXPECT_FALSE(desk.isVisible());
        EXPECT_EQ(finished.count(), 1);
        ASSERT_EQ(MessageBox::shown().size(), 1);
        EXPECT_EQ(MessageBox::shown()[0].text, c.text);
        EXPECT_EQ(MessageBox::shown()[0].icon, c.icon);
        EXPECT_EQ(MessageBox::shown()[0].title, MessageBox::productTitle());
        EXPECT_FALSE(desk.captureWindow());
    }
}

TEST_F(FrmPhotoTest, WithoutCandidatesTheDeskStaysOpenAndGetsItsCameraLater)
{
    addSession(QStringLiteral("S1"), true);
    auto desk = openDesk({QStringLiteral("S1")});
    const auto shown = MessageBox::shown();
    ASSERT_EQ(shown.size(), 2) << "load, then activation";
    for (const auto& box : shown) {
        EXPECT_EQ(box.text, QStringLiteral("本场次没有任何考生,无法拍照！"));
        EXPECT_EQ(box.icon, MessageBox::Icon::None);
    }
    // With no candidates nothing can be grabbed or saved, and no camera is started.
    EXPECT_FALSE(button(*desk, "cmdPhoto")->isEnabled());
    EXPECT_FALSE(button(*desk, "Cmdsave")->isEnabled());
    EXPECT_FALSE(desk->captureWindow());

    // Candidates imported meanwhile: the next activation lists them and
    // starts the camera.
    addCandidate(QStringLiteral("A1"), QStringLiteral("S1"));
    MessageBox::clearShown();
    // Calling Form_Activate directly stands for the window being activated again.
    desk->Form_Activate();
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    EXPECT_EQ(items(cboStuNo(*desk)), QStringList{QStringLiteral("A1")});
    ASSERT_TRUE(desk->captureWindow());
    EXPECT_TRUE(desk->captureSource()->previewing());
}

TEST_F(FrmPhotoTest, ActivationWithoutEnabledSessionKeepsTheListButMatchesNothing)
{
    addStandardCandidates();
    auto desk = openDesk({QStringLiteral("S1")});
    // Every session is closed in the database after opening. The activation reads that and warns,
    // but leaves the list and the session field as they were.
    exec("UPDATE class SET cls_enable=0");
    MessageBox::clearShown();
    desk->Form_Activate();
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].text, QStringLiteral("请首先开启要拍照的场次！"));
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Warning);
    EXPECT_EQ(cboStuNo(*desk)->count(), 5);
    EXPECT_EQ(child<QLineEdit>(*desk, "txtClsNo")->text(), QStringLiteral("S1"));

    MessageBox::clearShown();
    // The end-digit lookup then finds no candidate, even for 12, which matched two numbers before.
    typeEndDigits(*desk, QStringLiteral("12"));
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].text, QStringLiteral("找不到此序号对应的考生！"));
}

TEST_F(FrmPhotoTest, EndDigitsChooseTheCandidateOrSayThereIsNone)
{
    addStandardCandidates();
    auto desk = openDesk({QStringLiteral("S1")});

    struct Case {
        const char* typed;
        const char* chosen; // "" for the message
    };
    const Case cases[] = {
        {"  12 ", "2601010112"}, // blanks trimmed; of two matches the first by exam number
        {"0212", "2601010212"},
        {"%7", "260101A%7"},
        {"555", ""}, // only in a closed session
        {"", ""},
        {"   ", ""},
        {"%", ""}, // typed wildcards match themselves
        {"_99", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Start from a shown candidate, to see what a failed lookup clears.
        chooseFromList(*desk, QStringLiteral("260101C99"));
        MessageBox::clearShown();
        typeEndDigits(*desk, QString::fromUtf8(c.typed));
        const QString chosen = QString::fromUtf8(c.chosen);
        // On success the typed text is left as typed, blanks included, and the chosen candidate's
        // session becomes gClsNo. Focus moves to cmdPhoto, ready for the grab.
        if (!chosen.isEmpty()) {
            EXPECT_TRUE(MessageBox::shown().isEmpty());
            EXPECT_EQ(cboStuNo(*desk)->currentText(), chosen);
            EXPECT_EQ(line(*desk), QStringLiteral("姓名：张三   性别：男   考试科目：计算机   考场：101"));
            EXPECT_EQ(desk->gClsNo(), QStringLiteral("S1"));
            EXPECT_TRUE(button(*desk, "cmdPhoto")->isEnabled());
            EXPECT_EQ(desk->focusWidget(), button(*desk, "cmdPhoto"));
            EXPECT_EQ(Txtwsno(*desk)->text(), QString::fromUtf8(c.typed)) << "the entry stays";
        } else {
            // On failure the message carries the desk's own title. Line, entry and photo list are
            // cleared and grabbing is off, yet the list choice made before stays.
            ASSERT_EQ(MessageBox::shown().size(), 1);
            EXPECT_EQ(MessageBox::shown()[0].title, QStringLiteral("入场摄像"));
            EXPECT_EQ(MessageBox::shown()[0].text, QStringLiteral("找不到此序号对应的考生！"));
            EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Critical);
            EXPECT_TRUE(line(*desk).isEmpty());
            EXPECT_FALSE(button(*desk, "cmdPhoto")->isEnabled());
            EXPECT_TRUE(Txtwsno(*desk)->text().isEmpty());
            EXPECT_EQ(lstPhotos(*desk)->count(), 0);
            EXPECT_EQ(cboStuNo(*desk)->currentText(), QStringLiteral("260101C99")) << "the list choice stays";
        }
    }
}

TEST_F(FrmPhotoTest, ExamNumberTypedIntoTheListIsShownFromAnySession)
{
    addStandardCandidates();
    auto desk = openDesk({QStringLiteral("S1")});
    chooseFromList(*desk, QStringLiteral("2601010112"));
    // Grabbing and cancelling leaves the crop rectangle shown over the live picture, which the
    // typed lookup must not hide.
    button(*desk, "cmdPhoto")->click();
    button(*desk, "cmdCancel")->click();
    ASSERT_TRUE(Shape1(*desk)->isVisibleTo(desk.get()));

    QComboBox* combo = cboStuNo(*desk);
    combo->setEditText(QStringLiteral("2602010555"));
    // Return goes to the combo's line editor here and to the combo itself below; both reach the
    // lookup. The exam number is found although its session S2 is closed, and S2 becomes gClsNo.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(line(*desk), QStringLiteral("姓名：张三   性别：男   考试科目：计算机   考场：101"));
    EXPECT_EQ(desk->gClsNo(), QStringLiteral("S2"));
    EXPECT_TRUE(button(*desk, "cmdPhoto")->isEnabled());
    EXPECT_TRUE(Shape1(*desk)->isVisibleTo(desk.get())) << "typing leaves the crop rectangle";
    EXPECT_EQ(combo->count(), 5) << "nothing is added to the list";

    // A number nobody has: no message, nothing to photograph.
    combo->setEditText(QStringLiteral("999"));
    QTest::keyClick(combo, Qt::Key_Return);
    // Unlike the end-digit entry, an unknown typed number raises no message; the empty-photo label
    // shows its notice instead.
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    EXPECT_TRUE(line(*desk).isEmpty());
    EXPECT_FALSE(button(*desk, "cmdPhoto")->isEnabled());
    EXPECT_EQ(child<QLabel>(*desk, "lblInfoEmpty")->text(), QStringLiteral("没有照片"));

    // The list choice hides the rectangle.
    chooseFromList(*desk, QStringLiteral("2601010212"));
    EXPECT_FALSE(Shape1(*desk)->isVisibleTo(desk.get()));
}

TEST_F(FrmPhotoTest, GrabFreezesThePreviewAndTheOperatorFramesTheStill)
{
    addStandardCandidates();
    auto desk = openDesk({QStringLiteral("S1")});
    QSignalSpy saves(desk.get(), &FrmPhoto::saveRequested);
    typeEndDigits(*desk, QStringLiteral("112"));
    QPushButton* cmdPhoto = button(*desk, "cmdPhoto");
    ASSERT_EQ(desk->focusWidget(), cmdPhoto);

    // Space on the focused button clicks it, which only grabs; saving takes Enter on the frame
    // box.
    QTest::keyClick(cmdPhoto, Qt::Key_Space);
    EXPECT_EQ(saves.count(), 0) << "Space only grabs";

    // The still is the preview's picture at its own size: the pattern's bars.
    const QImage still = desk->still();
    ASSERT_EQ(still.size(), QSize(320, 240));
    const auto& bars = platform::capture::PatternSource::barColours();
    // Bar i is sampled at x = 40 i + 20, the middle of each 40-pixel band, and y = 60.
    for (int i = 0; i < bars.size(); ++i)
        EXPECT_TRUE(near(still.pixelColor(i * 40 + 20, 60), bars[i])) << "bar " << i;

    // Still pending: the frame box 4780 x 3600 twips centred, the preview hidden.
    EXPECT_EQ(imgPhoto(*desk)->geometry(), QRect(34, 50, 319, 240));
    EXPECT_EQ(Picavi(*desk)->geometry().topLeft(), QPoint(34, 50));
    EXPECT_TRUE(Picavi(*desk)->isHidden());
    EXPECT_TRUE(Shape1(*desk)->isVisibleTo(desk.get()));
    // Only save and cancel are on, and the choice controls stay locked until the still is saved or
    // dropped.
    EXPECT_EQ(enabledStates(*desk), (std::vector<bool>{false, true, true, false, false, false}));
    EXPECT_EQ(desk->focusWidget(), imgPhoto(*desk));

    // Arrows move the rectangle by 30 twips; Enter saves.
    EXPECT_FLOAT_EQ(desk->cropRectangle().left(), 720);
    QTest::keyClick(imgPhoto(*desk), Qt::Key_Left);
    QTest::keyClick(imgPhoto(*desk), Qt::Key_Down);
    EXPECT_FLOAT_EQ(desk->cropRectangle().left(), 690);
    EXPECT_FLOAT_EQ(desk->cropRectangle().top(), 270);
    // Shape1 sits in frame-box pixels: 690 / 15 = 46 and 270 / 15 = 18, and 2250 x 3150 twips make
    // 150 x 210.
    EXPECT_EQ(Shape1(*desk)->geometry(), QRect(46, 18, 150, 210));
    EXPECT_EQ(desk->focusWidget(), imgPhoto(*desk)) << "arrows do not move the focus";
    QTest::keyClick(imgPhoto(*desk), Qt::Key_Return);
    EXPECT_EQ(saves.count(), 1);

    // A drag by the mouse, stopped by the left edge.
    sendMouse(imgPhoto(*desk), QEvent::MouseMove, QPoint(100, 100), Qt::NoButton, Qt::NoButton);
    sendMouse(imgPhoto(*desk), QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(desk->cropRectangle().border(), core::CropRectangle::Border::Dragging);
    sendMouse(imgPhoto(*desk), QEvent::MouseMove, QPoint(20, 110), Qt::NoButton, Qt::LeftButton);
    sendMouse(imgPhoto(*desk), QEvent::MouseButtonRelease, QPoint(20, 110), Qt::LeftButton, Qt::NoButton);
    EXPECT_FLOAT_EQ(desk->cropRectangle().left(), 0);
    EXPECT_FLOAT_EQ(desk->cropRectangle().top(), 420);
    EXPECT_EQ(Shape1(*desk)->geometry(), QRect(0, 28, 150, 210));
    EXPECT_EQ(desk->cropRectangle().border(), core::CropRectangle::Border::Resting);

    // Cancel: the live picture again; the rectangle keeps its place.
    button(*desk, "cmdCancel")->click();
    EXPECT_FALSE(Picavi(*desk)->isHidden());
    EXPECT_EQ(enabledStates(*desk), (std::vector<bool>{true, false, false, true, true, true}));
    EXPECT_TRUE(Shape1(*desk)->isVisibleTo(desk.get()));
    EXPECT_FLOAT_EQ(desk->cropRectangle().top(), 420);
    // Enter on the frame box saves only while a still is pending.
    QTest::keyClick(imgPhoto(*desk), Qt::Key_Return);
    EXPECT_EQ(saves.count(), 1) << "no save without a pending still";

    // The size settings apply at once, and the save's way back to waiting.
    desk->setCropSize(1500, 2100);
    EXPECT_EQ(Shape1(*desk)->size(), QSize(100, 140));
    button(*desk, "cmdPhoto")->click();
    // Called after a fresh grab, these restore the opening state: choice cleared, preview shown,
    // rectangle hidden and focus on the end-digit entry.
    desk->hideCropRectangle();
    desk->returnToWaiting();
    EXPECT_EQ(enabledStates(*desk), (std::vector<bool>{false, false, false, true, true, true}));
    EXPECT_TRUE(cboStuNo(*desk)->currentText().isEmpty());
    EXPECT_FALSE(Picavi(*desk)->isHidden());
    EXPECT_FALSE(Shape1(*desk)->isVisibleTo(desk.get()));
    EXPECT_EQ(desk->focusWidget(), Txtwsno(*desk));
}

TEST_F(FrmPhotoTest, WithoutCameraTheDeskOpensAndGrabsNothing)
{
    // With the none setting the capture window opens without a connected source, so nothing is
    // shown and no message is raised.
    context->settings.setValue(FrmPhoto::CameraSourceSetting, QStringLiteral("none"));
    addStandardCandidates();
    auto desk = openDesk({QStringLiteral("S1")});
    EXPECT_TRUE(MessageBox::shown().isEmpty()) << "no camera is no message";
    ASSERT_TRUE(desk->captureWindow());
    EXPECT_FALSE(desk->captureSource()->connected());
    EXPECT_TRUE(desk->captureWindow()->shownFrame().isNull());

    chooseFromList(*desk, QStringLiteral("2601010112"));
    button(*desk, "cmdPhoto")->click();
    // A grab without a camera still enters the pending state, with a null still, and cancel brings
    // grabbing back.
    EXPECT_TRUE(desk->still().isNull());
    EXPECT_EQ(enabledStates(*desk), (std::vector<bool>{false, true, true, false, false, false}));
    button(*desk, "cmdCancel")->click();
    EXPECT_TRUE(button(*desk, "cmdPhoto")->isEnabled());
}

TEST_F(FrmPhotoTest, ChosenCandidateShowsPhotosCardAndFittedRegistrationPhoto)
{
    addSession(QStringLiteral("S1"), true);
    // P1 has three photos, a card photo found by its ID number and a registration photo in
    // subfolder A01. P2 names a file that is absent, P3 names a small one in the root folder, and
    // P4 names none.
    Candidate full{QStringLiteral("P1"), QStringLiteral("S1")};
    full.stuPic = QStringLiteral("p1.jpg");
    full.stuPicDir = QStringLiteral("A01");
    full.stuIdNo = QStringLiteral("32010119900101001X");
    addCandidate(full);
    Candidate missing{QStringLiteral("P2"), QStringLiteral("S1")};
    missing.stuPic = QStringLiteral("gone.jpg");
    addCandidate(missing);
    Candidate small{QStringLiteral("P3"), QStringLiteral("S1")};
    small.stuPic = QStringLiteral("small.png");
    addCandidate(small);
    addCandidate(QStringLiteral("P4"), QStringLiteral("S1")); // nothing at all

    const QString photoDir = tree.paizhaoDir() + QStringLiteral("/S1/");
    const QList<QColor> colours = {QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200)};
    QList<qint64> ids;
    const QStringList times = {QStringLiteral("2026-05-01 08:00:00"), QStringLiteral("2026-05-01 08:00:00"),
                               QStringLiteral("2026-05-01 08:05:00")};
    // The photo files are 320 x 240 in distinct colours so the still can be told apart; the first
    // two rows share a time.
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("07-1000000%1.jpg").arg(i);
        writePicture(photoDir + name, QSize(320, 240), colours[i]);
        ids.append(addPhotoRow(QStringLiteral("P1"), times[i], name));
    }
    writePicture(tree.cardPicDir() + QStringLiteral("/32010119900101001X.jpg"), QSize(102, 126), Qt::gray);
    writePicture(tree.picDir() + QStringLiteral("/A01/p1.jpg"), QSize(358, 441), Qt::yellow);
    writePicture(tree.picDir() + QStringLiteral("/p1.jpg"), QSize(50, 50), Qt::black); // not this one
    writePicture(tree.picDir() + QStringLiteral("/small.png"), QSize(120, 160), Qt::cyan);

    auto desk = openDesk({QStringLiteral("S1")});
    auto* cardImage = child<QLabel>(*desk, "cardImage");
    auto* imgSourcePic = child<QLabel>(*desk, "imgSourcePic");
    auto* lblInfoEmpty = child<QLabel>(*desk, "lblInfoEmpty");

    chooseFromList(*desk, QStringLiteral("P1"));
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    QListWidget* list = lstPhotos(*desk);
    ASSERT_EQ(list->count(), 3);
    for (int i = 0; i < 3; ++i) {
        // Each list row shows the photo time and keeps the photo id under Qt::UserRole, the only
        // thing telling the first two rows apart.
        EXPECT_EQ(list->item(i)->text(), times[i]);
        EXPECT_EQ(list->item(i)->data(Qt::UserRole).toLongLong(), ids[i]);
    }
    ASSERT_EQ(desk->still().size(), QSize(320, 240)) << "the latest photo, unscaled";
    // The still is the last row's photo, the blue one.
    EXPECT_TRUE(near(desk->still().pixelColor(160, 120), colours[2]));
    EXPECT_FALSE(cardImage->pixmap().isNull());
    // 358 x 441 is fitted into the 175 x 240 pixel box. The width limits, so the height is 175 x
    // 441 / 358 = 215.6, rounded to 216.
    EXPECT_EQ(imgSourcePic->size(), QSize(175, 216)); // 2625 x 3233.6 twips
    EXPECT_TRUE(near(imgSourcePic->pixmap().toImage().pixelColor(10, 10), Qt::yellow));
    EXPECT_FALSE(lblInfoEmpty->isVisibleTo(desk.get()));
    EXPECT_EQ(desk->focusWidget(), button(*desk, "cmdPhoto"));

    // Small registration photos keep their own size.
    chooseFromList(*desk, QStringLiteral("P3"));
    // 120 x 160 is under the 175 x 240 box, so it keeps its size, and P1's card image is cleared.
    EXPECT_EQ(imgSourcePic->size(), QSize(120, 160));
    EXPECT_TRUE(cardImage->pixmap().isNull());

    // A named photo that is not there: the fit box size and a notice.
    chooseFromList(*desk, QStringLiteral("P2"));
    // A missing file leaves the label at the full box size with no picture and shows the not-found
    // notice. P2 has no photo rows, so the list and the still are empty.
    EXPECT_EQ(imgSourcePic->size(), QSize(175, 240));
    EXPECT_TRUE(imgSourcePic->pixmap().isNull());
    EXPECT_EQ(lblInfoEmpty->text(), QStringLiteral("指定位置找不到照片"));
    EXPECT_TRUE(lblInfoEmpty->isVisibleTo(desk.get()));
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(desk->still().isNull());

    // No photo name: the notice in the middle of the photo area.
    chooseFromList(*desk, QStringLiteral("P4"));
    EXPECT_EQ(lblInfoEmpty->text(), QStringLiteral("没有照片"));
    const QWidget* area = child<QWidget>(*desk, "Picaviole");
    // The notice is centred across Picaviole.
    EXPECT_EQ(lblInfoEmpty->geometry().center().x(), area->rect().center().x());
    EXPECT_TRUE(MessageBox::shown().isEmpty());

    // The latest file gone: its message, and no earlier photo instead.
    ASSERT_TRUE(QFile::remove(photoDir + QStringLiteral("07-10000002.jpg")));
    chooseFromList(*desk, QStringLiteral("P1"));
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].text, photoDir + QStringLiteral("07-10000002.jpg") + QStringLiteral("找不到照片"));
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Critical);
    // The still is not replaced by an earlier photo, while the list still shows all three rows.
    EXPECT_TRUE(desk->still().isNull());
    EXPECT_EQ(list->count(), 3);
}

TEST_F(FrmPhotoTest, DatabaseFailuresAreReportedAndTheDeskStaysUsable)
{
    addStandardCandidates();
    auto desk = openDesk({QStringLiteral("S1")});

    // The photos give way silently: nothing shown, the notice of no photo.
    exec("DROP TABLE photo");
    // With the photo table gone, the choice still fills the candidate line.
    chooseFromList(*desk, QStringLiteral("2601010112"));
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    EXPECT_EQ(child<QLabel>(*desk, "lblInfoEmpty")->text(), QStringLiteral("没有照片"));
    EXPECT_FALSE(line(*desk).isEmpty());

    // An activation stops at the failing statement with its description.
    exec("DROP TABLE system");
    desk->Form_Activate();
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(MessageBox::shown()[0].text.contains(QStringLiteral("system")))
        << MessageBox::shown()[0].text.toStdString();
    // The desk stays open after the failed activation, and the end-digit lookup, which does not
    // need the system table, still works.
    EXPECT_TRUE(desk->isVisible());
    typeEndDigits(*desk, QStringLiteral("0212"));
    EXPECT_EQ(cboStuNo(*desk)->currentText(), QStringLiteral("2601010212"));
}

TEST_F(FrmPhotoTest, ActivationRunsWhenTheDesksOwnWindowCloses)
{
    addStandardCandidates();
    QPointer<QDialog> sizeWindow;
    // The size window's factory keeps a QPointer, so the test can open the window through cmdSize
    // and later see it deleted.
    context->windows.registerWindow(core::WindowName::PhotoSize, [&](core::AppContext&, QWidget* parent) {
        sizeWindow = new QDialog(parent);
        return sizeWindow.data();
    });
    context->windows.registerWindow(core::WindowName::PhotoViewer,
                                    [](core::AppContext&, QWidget* parent) { return new QDialog(parent); });
    // Two photos of the same candidate in the same second; their ids must differ for the viewer
    // check to mean anything.
    const qint64 first =
        addPhotoRow(QStringLiteral("2601010112"), QStringLiteral("2026-05-01 08:00:00"), QStringLiteral("a.jpg"));
    const qint64 second =
        addPhotoRow(QStringLiteral("2601010112"), QStringLiteral("2026-05-01 08:00:00"), QStringLiteral("b.jpg"));
    ASSERT_NE(first, second);

    auto desk = openDesk({QStringLiteral("S1")});
    chooseFromList(*desk, QStringLiteral("2601010112"));
    MessageBox::clearShown();

    // Window activations and message boxes keep the choice.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(desk.get(), &activate);
    EXPECT_EQ(cboStuNo(*desk)->currentText(), QStringLiteral("2601010112"));

    // The viewer gets the very photo double-clicked, though two share a second.
    QListWidget* list = lstPhotos(*desk);
    // Row 1 is the second photo; the viewer must receive its id, since its time alone matches both
    // photos.
    list->setCurrentRow(1);
    emit list->itemDoubleClicked(list->item(1));
    const QVariantMap viewerArguments = context->windows.arguments(core::WindowName::PhotoViewer);
    EXPECT_EQ(viewerArguments.value(QStringLiteral("photo_id")).toLongLong(), second);
    EXPECT_EQ(viewerArguments.value(QStringLiteral("gStuNo")).toString(), QStringLiteral("2601010112"));
    EXPECT_EQ(viewerArguments.value(QStringLiteral("gPhotoTime")).toString(), QStringLiteral("2026-05-01 08:00:00"));
    context->windows.find(core::WindowName::PhotoViewer)->close();
    // Flushing deferred deletes lets the closed viewer go away before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cboStuNo(*desk)->currentText().isEmpty()) << "closing the viewer re-reads the lists";

    chooseFromList(*desk, QStringLiteral("2601010112"));
    addCandidate(QStringLiteral("2601010999"), QStringLiteral("S1"));
    MessageBox::clearShown(); // the missing photo files of the choice
    // While the size window is open the desk does not react, even though a new candidate was
    // added.
    button(*desk, "cmdSize")->click();
    ASSERT_TRUE(sizeWindow);
    EXPECT_TRUE(sizeWindow->isVisible());
    EXPECT_EQ(cboStuNo(*desk)->currentText(), QStringLiteral("2601010112")) << "nothing happens while it is open";
    sizeWindow->close();
    // Once the closed size window is deleted, the desk runs an activation. The choice is cleared,
    // grabbing is off, and the new candidate makes six; since candidates are found, no message is
    // raised.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(sizeWindow);
    EXPECT_TRUE(cboStuNo(*desk)->currentText().isEmpty());
    EXPECT_FALSE(button(*desk, "cmdPhoto")->isEnabled());
    EXPECT_EQ(cboStuNo(*desk)->count(), 6);
    EXPECT_TRUE(MessageBox::shown().isEmpty()) << "an activation that finds candidates says nothing";
}

TEST_F(FrmPhotoTest, MainWindowOpensTheDeskByNameWithTheSessions)
{
    addStandardCandidates();
    desk::registerDeskWindows(context->windows);
    // With the windows the desk opens over itself.
    EXPECT_TRUE(context->windows.has(core::WindowName::PhotoSize));
    EXPECT_TRUE(context->windows.has(core::WindowName::PhotoViewer));
    // Opening by name passes the sessions under SessionsArgument, and the desk takes them as its
    // enabled sessions.
    QWidget* window = context->windows.open(core::WindowName::Desk, true,
                                            {{FrmPhoto::SessionsArgument, QStringList{QStringLiteral("S1")}}});
    auto* desk = qobject_cast<FrmPhoto*>(window);
    ASSERT_TRUE(desk);
    EXPECT_TRUE(desk->isVisible());
    EXPECT_EQ(desk->enabledSessions(), QStringList{QStringLiteral("S1")});
    EXPECT_EQ(cboStuNo(*desk)->count(), 5);
    // cmdClose closes the desk, and the registry no longer finds it.
    button(*desk, "cmdClose")->click();
    EXPECT_FALSE(context->windows.find(core::WindowName::Desk));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Without a computer number the desk is never shown.
    exec("UPDATE unit SET examunit_computer_no=''");
    // open may still return a refused desk, but it is never visible, and the registry keeps no
    // entry for it.
    QWidget* refused = context->windows.open(core::WindowName::Desk, true);
    EXPECT_FALSE(refused && refused->isVisible());
    EXPECT_FALSE(context->windows.find(core::WindowName::Desk));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
