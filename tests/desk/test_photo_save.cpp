/*
 * Exercises the desk's photo save from end to end. The fixture seeds one session and one candidate
 * at status 3, installs a fake face-comparison component into the temporary program folder, and
 * swaps the save's number draw, tick and bitmap-to-JPEG conversion for ones a test can steer. Each
 * test either drives the photo form through its controller (choose the candidate by digits, grab a
 * still, click save) or calls PhotoSave::run directly. It then checks the messages shown, the
 * files left in the session and save-note folders, and the photo and student rows. Interrupted
 * saves are made by stopping after a chosen step and are cleaned by removeInterruptedPhotoSaves,
 * the call the next start makes.
 */
#include "core/stamps/CEncrypt.h"
#include "core/stamps/RecordStamps.h"
#include "core/stamps/StampConstants.h"
#include "desk/DeskFixture.h"
#include "desk/PhotoSave.h"
#include "desk/ui/FrmPhoto.h"
#include "desk/ui/PhotoSaveController.h"
#include "platform/imvertia/ImvertiaLibrary.h"
#include "support/fake_facecheck/FakeFaceCheck.h"
#include "support/storage/FailingStorage.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <deque>

using core::MessageBox;
using desk::FrmPhoto;
using testsupport::FakeFaceCheck;
using testsupport::FakeFaceOutcome;

namespace {

// The candidate every test saves; the desk finds it from the three digits "212" typed into its
// number box.
const QString kStuNo = QStringLiteral("2601010212");

class PhotoSaveTest : public DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        // The fake component is reset before it is installed, because the tests count the calls it
        // records and set its outcomes.
        FakeFaceCheck::reset();
        FakeFaceCheck::installInto(QFile::encodeName(dir.path()).toStdString());
        addSession(QStringLiteral("S1"), true);
        Candidate c{kStuNo, QStringLiteral("S1")};
        c.stuPic = QStringLiteral("p.jpg");
        c.stuPicDir = QStringLiteral("A01");
        addCandidate(c);
        // Status 3 and uploaded '1' are the starting values the tests check against: a stored
        // photo moves the status to 4, a failed save leaves 3, and uploaded must stay '1' either
        // way.
        exec("UPDATE student SET stu_status=3, uploaded='1'");

        // The standard services come from the context; only the number draw, the tick and the
        // conversion are replaced below, and single tests replace more.
        services = desk::PhotoSaveServices::standard(*context);
        // The save must ask for an eight-digit number. Queued draws are handed out in order, and
        // 33333333 once the queue is empty, so a test that queues nothing gets the photo
        // 07-33333333.jpg.
        services.randomInt = [this](qint32 lo, qint32 hi) {
            EXPECT_EQ(lo, 10000000);
            EXPECT_EQ(hi, 99999999);
            const qint32 next = draws.empty() ? 33333333 : draws.front();
            if (!draws.empty())
                draws.pop_front();
            return next;
        };
        // Reads the fixture's field at call time, so a test may change tick before it saves; the
        // first test shows the value ends up as stamp1.
        services.tick = [this] { return tick; };
        // The real image library of the build.
        services.bmpToJpg = [](const QString& bmp, const QString& jpg, QString* error) {
            // Static, so the library is loaded once for the whole test program and reused by every
            // test that converts.
            static platform::ImvertiaLibrary library(CANDICAM_BINARY_DIR "/program");
            if (!library.load()) {
                *error = QString::fromStdString(library.lastError());
                return false;
            }
            // The result of the conversion is not looked at here; whether a JPEG appeared is for
            // the save to find out.
            library.bmpToJpg(QFile::encodeName(bmp).toStdString(), QFile::encodeName(jpg).toStdString(), -1, 85);
            return true;
        };
    }

    // The desk with a candidate chosen and a still grabbed.
    std::unique_ptr<FrmPhoto> deskWithStill()
    {
        auto desk = std::make_unique<FrmPhoto>(*context);
        // The controller joins the form's buttons to the save with the fixture's services.
        new desk::PhotoSaveController(*desk, *context, services);
        desk->setEnabledSessions({QStringLiteral("S1")});
        desk->show();
        auto* digits = desk->findChild<QLineEdit*>(QStringLiteral("Txtwsno"));
        digits->setText(QStringLiteral("212"));
        // Return in the digit box chooses the candidate whose number ends in the typed digits.
        QTest::keyClick(digits, Qt::Key_Return);
        // The photo button grabs a still from the configured camera source; the save button needs
        // it.
        desk->findChild<QPushButton*>(QStringLiteral("cmdPhoto"))->click();
        EXPECT_FALSE(desk->still().isNull());
        // Boxes shown while choosing and grabbing are forgotten, so each test sees only what the
        // save shows.
        MessageBox::clearShown();
        return desk;
    }

    static void clickSave(FrmPhoto& desk) { desk.findChild<QPushButton*>(QStringLiteral("Cmdsave"))->click(); }

    // Photos of a session go into a folder named after its class number under the photo root.
    QString sessionFolder() const { return tree.paizhaoDir() + QStringLiteral("/S1"); }

    QStringList shownTexts() const
    {
        QStringList texts;
        for (const auto& shown : MessageBox::shown())
            texts.append(shown.text);
        return texts;
    }

    // After a save, stored or not, the form must be back to waiting: no candidate chosen and both
    // the photo and save buttons disabled.
    void expectWaiting(const FrmPhoto& desk)
    {
        EXPECT_TRUE(desk.findChild<QComboBox*>(QStringLiteral("cboStuNo"))->currentText().isEmpty());
        EXPECT_FALSE(desk.findChild<QPushButton*>(QStringLiteral("cmdPhoto"))->isEnabled());
        EXPECT_FALSE(desk.findChild<QPushButton*>(QStringLiteral("Cmdsave"))->isEnabled());
    }

    desk::PhotoSaveServices services;
    // Numbers the fake draw returns, front first.
    std::deque<qint32> draws;
    // Any non-zero start value; the first test sets one whose top bit is on.
    qint32 tick = 123456;
};

TEST_F(PhotoSaveTest, SaveStoresTheStampedPhotoAndMarksTheCandidate)
{
    // 11111111 is taken already, and 22222222 by the name the still would
    // take (a photo a merge brought): the number is drawn again.
    testsupport::writeFile(sessionFolder() + QStringLiteral("/07-11111111.jpg"), "older photo");
    testsupport::writeFile(sessionFolder() + QStringLiteral("/07-22222222.BMP"), "merged photo");
    // The first two draws clash with the files above, so only the third gives the photo its name.
    draws = {11111111, 22222222, 33333333};
    tick = qint32(0x80000000u); // 2^31 ms of uptime: the tick reads negative
    // The fake component reports 77, which must reach the Similarity column and its mark.
    FakeFaceCheck::setSimilarity(77);
    auto desk = deskWithStill();

    clickSave(*desk);

    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("考生%1拍照成功！").arg(kStuNo)});
    EXPECT_EQ(MessageBox::shown().value(0).icon, MessageBox::Icon::Information);
    EXPECT_EQ(MessageBox::shown().value(0).title, QStringLiteral("Tolvarin"));
    // Sorted by name: the two older files are untouched and only one new JPEG appeared, so the
    // temporary bitmap was removed.
    EXPECT_EQ(QDir(sessionFolder()).entryList(QDir::Files, QDir::Name),
              (QStringList{"07-11111111.jpg", "07-22222222.BMP", "07-33333333.jpg"}));
    EXPECT_EQ(testsupport::readFile(sessionFolder() + QStringLiteral("/07-22222222.BMP")), "merged photo");

    const auto row =
        db().query(QStringLiteral("SELECT photo_name, stamp1, stamp2, Similarity, Mark_Similarity, clipX, clipY "
                                  "FROM photo WHERE stu_no=?"),
                   {kStuNo});
    ASSERT_EQ(row->size(), 1);
    const QVariantList& photo = row->values[0];
    EXPECT_EQ(photo[0].toString(), QStringLiteral("07-33333333.jpg"));
    // stamp1 holds the tick as signed decimal text, so 2^31 reads back as -2147483648.
    EXPECT_EQ(photo[1].toString(), QStringLiteral("-2147483648"));
    EXPECT_EQ(photo[3].toInt(), 77);
    // The crop rectangle's top-left corner is stored in clipX and clipY.
    EXPECT_EQ(photo[5].toDouble(), double(desk->cropRectangle().left()));
    EXPECT_EQ(photo[6].toDouble(), double(desk->cropRectangle().top()));

    // The stamps verify against the stored file.
    core::CEncrypt encrypt(*core::StampConstants::fromSettings(context->settings));
    const QString jpg = sessionFolder() + QStringLiteral("/07-33333333.jpg");
    // Both stamps are checked with missing stamps counted as failures, so an empty column would
    // not pass.
    EXPECT_EQ(core::PhotoStamp::check(encrypt, jpg, kStuNo, photo[1].toString(), photo[2].toString(),
                                      core::MissingStamp::Fails),
              core::StampCheck::Intact);
    EXPECT_EQ(core::SimilarityMark::check(encrypt, jpg, 77, kStuNo, photo[4].toString(), core::MissingStamp::Fails),
              core::StampCheck::Intact);
    QImage stored(jpg);
    // The stored JPEG keeps the 320 by 240 size of the still.
    EXPECT_EQ(stored.size(), QSize(320, 240));

    // Status 4 whatever the verdict was; the report flag is kept.
    const auto student =
        db().query(QStringLiteral("SELECT stu_status, stu_enabled, uploaded FROM student WHERE stu_no=?"), {kStuNo});
    EXPECT_EQ(student->values[0], (QVariantList{4, 1, QStringLiteral("1")}));

    // The component got the three paths, the registration photo in its sub-folder.
    const auto calls = FakeFaceCheck::calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(QString::fromStdString(calls[0].onsite), jpg);
    EXPECT_EQ(QString::fromStdString(calls[0].registration), tree.picDir() + QStringLiteral("/A01/p.jpg"));
    EXPECT_EQ(QString::fromStdString(calls[0].cascade), tree.cascadeFile());
    // The similarity argument reaches the component as a 32-bit integer set to 0.
    EXPECT_EQ(calls[0].similarityOnEntry, platform::Variant(std::int32_t(0)));
    // Every component object made for the comparison has been released by the time the save
    // returns.
    EXPECT_EQ(FakeFaceCheck::objectsAlive(), 0);
    expectWaiting(*desk);
}

TEST_F(PhotoSaveTest, StoredNamesWithTrailingBlanksFindTheRegistrationPhoto)
{
    // Lists made on Windows store "p.jpg  ": the file is p.jpg.
    exec("UPDATE student SET stu_pic='p.jpg  ', stu_picdir='A01. '");
    // A 120 by 160 picture, so the label's size shows which picture the desk loaded.
    writePicture(tree.picDir() + QStringLiteral("/A01/p.jpg"), QSize(120, 160), Qt::yellow);
    auto desk = deskWithStill();
    auto* imgSourcePic = desk->findChild<QLabel*>(QStringLiteral("imgSourcePic"));
    auto* lblInfoEmpty = desk->findChild<QLabel*>(QStringLiteral("lblInfoEmpty"));
    ASSERT_TRUE(imgSourcePic && lblInfoEmpty);

    clickSave(*desk);
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("考生%1拍照成功！").arg(kStuNo)});
    const auto calls = FakeFaceCheck::calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(QString::fromStdString(calls[0].registration), tree.picDir() + QStringLiteral("/A01/p.jpg"));

    // Chosen again, the desk shows it.
    auto* digits = desk->findChild<QLineEdit*>(QStringLiteral("Txtwsno"));
    digits->setText(QStringLiteral("212"));
    QTest::keyClick(digits, Qt::Key_Return);
    // The empty-info label stays hidden only when the registration photo was found; its text is
    // printed if not.
    EXPECT_FALSE(lblInfoEmpty->isVisibleTo(desk.get())) << lblInfoEmpty->text().toStdString();
    EXPECT_EQ(imgSourcePic->size(), QSize(120, 160));
    EXPECT_FALSE(imgSourcePic->pixmap().isNull());
}

TEST_F(PhotoSaveTest, FailingComponentStoresNothingAndShowsItsDescriptionTwice)
{
    // The fake fails with this description for every comparison; it is shown on its own first and
    // then again inside the failure message.
    FakeFaceCheck::setDefault(FakeFaceOutcome::fail("找不到人脸模型"));
    auto desk = deskWithStill();

    clickSave(*desk);

    EXPECT_EQ(
        shownTexts(),
        (QStringList{QStringLiteral("找不到人脸模型"), QStringLiteral("考生%1拍照失败：找不到人脸模型").arg(kStuNo)}));
    // The first box, the component's description alone, has no icon.
    EXPECT_EQ(MessageBox::shown().value(0).icon, MessageBox::Icon::None);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM photo")).toInt(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT stu_status FROM student")).toInt(), 3);
    // The JPEG that was written stays; the temporary bitmap does not.
    EXPECT_EQ(QDir(sessionFolder()).entryList(QDir::Files), QStringList{QStringLiteral("07-33333333.jpg")});
    expectWaiting(*desk);
}

TEST_F(PhotoSaveTest, MissingJpegGivesThePhotoNotFoundMessages)
{
    // The conversion reports success but writes no JPEG, so the save has to notice the file is
    // missing.
    services.bmpToJpg = [](const QString&, const QString&, QString*) { return true; };
    // The component is not asked about a photo that is not there.
    FakeFaceCheck::setDefault(FakeFaceOutcome::fail("无法读取照片：文件不存在"));
    auto desk = deskWithStill();

    clickSave(*desk);

    // The not-found text comes first; the failure message follows with nothing after its colon.
    EXPECT_EQ(shownTexts(),
              (QStringList{QStringLiteral("照片文件未找到"), QStringLiteral("考生%1拍照失败：").arg(kStuNo)}));
    EXPECT_TRUE(FakeFaceCheck::calls().empty());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM photo")).toInt(), 0);
    // Hidden files are counted too, so a leftover note or partial file would fail the check.
    EXPECT_TRUE(QDir(sessionFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(tree.photoSavesDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Whichever of the save's own writes the full disk refuses (its note, the
// still), the photo is not written: one message says so with the system's
// reason, and nothing is left of the save.
TEST_F(PhotoSaveTest, OnAFullDiskThePhotoIsNotWrittenAndThatIsSaidOnce)
{
    FakeFaceCheck::setDefault(FakeFaceOutcome::fail("无法读取照片：文件不存在"));
    const QString full = QString::fromLocal8Bit(std::strerror(ENOSPC));
    // room is how many writes pass before the disk refuses: with 0 the first write, the save's
    // note, is refused; with 1 the note passes and the still is refused.
    for (int room : {0, 1}) {
        SCOPED_TRACE(room == 0 ? "the note is refused" : "the still is refused");
        int writes = 0;
        // Writes that are allowed go through the real writeWhole; the refused one reports the
        // system's text for a full disk.
        services.writeFile = [&](const QString& path, const QByteArray& bytes, bool durable, QString* reason) {
            if (writes++ < room)
                return desk::writeWhole(path, bytes, durable, reason);
            *reason = full;
            return false;
        };
        auto desk = deskWithStill();

        clickSave(*desk);

        // The path in the message uses the platform's separators.
        const QString photo = QDir::toNativeSeparators(sessionFolder() + QStringLiteral("/07-33333333.jpg"));
        EXPECT_EQ(shownTexts(),
                  QStringList{QStringLiteral("考生%1拍照失败：无法写入照片 %2：%3").arg(kStuNo, photo, full)});
        // The save stops before the component is asked.
        EXPECT_TRUE(FakeFaceCheck::calls().empty());
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM photo")).toInt(), 0);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT stu_status FROM student")).toInt(), 3);
        EXPECT_TRUE(QDir(sessionFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        EXPECT_TRUE(QDir(tree.photoSavesDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        expectWaiting(*desk);
    }
}

// A save cut short after any of its steps leaves files; the next start
// removes those of its photo that no row names, and nothing else.
TEST_F(PhotoSaveTest, WhatASaveCutShortLeftIsRemovedUnlessARowNamesIt)
{
    // An earlier photo with its row, and the photo of a failed save (no row,
    // no note): both stay.
    writePicture(sessionFolder() + QStringLiteral("/07-11111111.jpg"), QSize(8, 8), Qt::red);
    addPhotoRow(kStuNo, QStringLiteral("2024-01-01 08:00:00"), QStringLiteral("07-11111111.jpg"));
    writePicture(sessionFolder() + QStringLiteral("/07-22222222.jpg"), QSize(8, 8), Qt::blue);
    const QStringList kept{QStringLiteral("07-11111111.jpg"), QStringLiteral("07-22222222.jpg")};
    // Sorted by name so the lists compare in a fixed order.
    const auto files = [this] { return QDir(sessionFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); };
    QImage still(320, 240, QImage::Format_RGB888);
    still.fill(Qt::gray);

    // For each step, run stops right after it; left lists the files in the session folder at that
    // point, and stored says whether a photo row was written.
    const struct {
        desk::PhotoSaveStep step;
        QStringList left; // beside the kept ones, before the start
        bool stored;
    } cases[] = {
        {desk::PhotoSaveStep::Noted, {}, false},
        {desk::PhotoSaveStep::StillWritten, {"07-40000002.bmp"}, false},
        {desk::PhotoSaveStep::Converted, {"07-40000003.bmp", "07-40000003.jpg"}, false},
        {desk::PhotoSaveStep::Compared, {"07-40000004.jpg"}, false},
        {desk::PhotoSaveStep::Stored, {"07-40000005.jpg"}, true},
    };
    // ++number gives each case its own name: the first case draws 40000001, so the StillWritten
    // case leaves 07-40000002.bmp.
    qint32 number = 40000000;
    QStringList stored;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.step));
        draws = {++number};
        // Continuing is refused only after the chosen step, so the save stops exactly there.
        services.continueAfter = [&c](desk::PhotoSaveStep step) { return step != c.step; };
        desk::PhotoSave(*context, services).run({still, kStuNo, QStringLiteral("S1"), QStringLiteral("07"), 0, 0});
        EXPECT_EQ(files(), kept + stored + c.left);
        // Every stopped save leaves exactly one note, whichever step it stopped at.
        EXPECT_EQ(QDir(tree.photoSavesDir()).entryList(QDir::Files).size(), 1);

        QString error;
        EXPECT_TRUE(desk::removeInterruptedPhotoSaves(*context, &error)) << error.toStdString();
        // Only the Stored case has a row naming its JPEG, so that file survives the cleanup and
        // joins the expected files of the later cases.
        if (c.stored)
            stored.append(c.left);
        EXPECT_EQ(files(), kept + stored);
        EXPECT_TRUE(QDir(tree.photoSavesDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // The earlier photo's row and the one from the Stored case.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM photo")).toInt(), 2);
}

// A note is taken at its word only when it is whole and names a JPEG in a
// session folder, and only once the database has said that no row names it.
TEST_F(PhotoSaveTest, NotesOfInterruptedSavesRemoveOnlyWhatNoRowNames)
{
    const QString notes = tree.photoSavesDir();
    const auto note = [&](const char* name, const char* text) {
        testsupport::writeFile(notes + u'/' + QString::fromUtf8(name), text);
    };
    // 07-1.jpg is named by a row; 07-2.jpg is named by no row.
    writePicture(sessionFolder() + QStringLiteral("/07-1.jpg"), QSize(8, 8), Qt::red);
    writePicture(sessionFolder() + QStringLiteral("/07-2.jpg"), QSize(8, 8), Qt::red);
    testsupport::writeFile(tree.dataDir() + QStringLiteral("/x.jpg"), "not a photo");
    // The row names the file as Windows reads names: other case, trailing blanks.
    addPhotoRow(kStuNo, QStringLiteral("2024-01-01 08:00:00"), QStringLiteral("07-1.JPG  "));
    // Notes hold the session folder on the first line and the photo name on the second, each ended
    // by a newline. a names the photo a row names, so it must survive; b names a folder outside
    // the session folders; c lacks its final newline; d's name leaves the folder; the .part file
    // and the one not ending in .note are not whole notes.
    note("a.note", "S1\n07-1.jpg\n");
    note("b.note", "..\nx.jpg\n");
    note("c.note", "S1\n07-2.jpg"); // cut off
    note("d.note", "S1\n../x.jpg\n");
    note(".e.note.1-2-3.part", "S1\n07-2.jpg\n");
    note("other", "S1\n07-2.jpg\n");

    // The only whole note whose photo no row names: its JPEG is the one that must go.
    note("f.note", "S1\n07-2.jpg\n");

    // With the database unable to answer, the whole notes stay for the next
    // start; the damaged ones go without removing anything.
    exec("ALTER TABLE photo RENAME TO photo_away");
    QString error;
    EXPECT_FALSE(desk::removeInterruptedPhotoSaves(*context, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(sessionFolder() + QStringLiteral("/07-2.jpg")));
    // The whole notes a and f wait for a later start, other is not a note, and the damaged ones
    // are gone.
    EXPECT_EQ(QDir(notes).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"a.note", "f.note", "other"}));
    exec("ALTER TABLE photo_away RENAME TO photo");

    EXPECT_TRUE(desk::removeInterruptedPhotoSaves(*context, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(sessionFolder() + QStringLiteral("/07-1.jpg")));
    EXPECT_FALSE(QFileInfo::exists(sessionFolder() + QStringLiteral("/07-2.jpg")));
    EXPECT_TRUE(QFileInfo::exists(tree.dataDir() + QStringLiteral("/x.jpg")));
    // a is removed once its photo proves named, f once its photo is deleted; other is never
    // touched.
    EXPECT_EQ(QDir(notes).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("other")});
}

TEST_F(PhotoSaveTest, NoStillChangesNothingAndShowsNothing)
{
    auto desk = std::make_unique<FrmPhoto>(*context);
    // No candidate is chosen and no still grabbed before save is called.
    desk::PhotoSaveController controller(*desk, *context, services);
    desk->setEnabledSessions({QStringLiteral("S1")});
    desk->show();
    MessageBox::clearShown();
    controller.save();
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    EXPECT_TRUE(FakeFaceCheck::calls().empty());
    // Not even the session folder is made when there is no still.
    EXPECT_FALSE(QFileInfo::exists(sessionFolder()));
}

TEST_F(PhotoSaveTest, UnsafeNamesFailTheSaveAndStoreNoRow)
{
    // A component asked about an unformed path would complain and hide the reason.
    FakeFaceCheck::setDefault(FakeFaceOutcome::fail("component complaint"));
    // One PhotoSave serves every case.
    desk::PhotoSave save(*context, services);
    QImage still(320, 240, QImage::Format_RGB888);
    still.fill(Qt::gray);
    const struct {
        const char* clsNo;
        const char* computerNo;
        const char* stuPicDir;
        const char* stuPic;
    } cases[] = {{"..", "07", "A01", "p.jpg"},
                 {"S1", "../07", "A01", "p.jpg"},
                 {"S1", "07", "..\\..\\etc", "p.jpg"},
                 {"S1", "07", "..", ""},
                 {"S1", "07", "A01", "../p.jpg"}};
    qint32 number = 40000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clsNo) + " " + c.computerNo + " " + c.stuPicDir + " " + c.stuPic);
        draws = {++number}; // the JPEG of the case before stays in the folder
        exec("UPDATE student SET stu_picdir=?, stu_pic=?",
             {QString::fromUtf8(c.stuPicDir), QString::fromUtf8(c.stuPic)});
        const desk::PhotoSaveOutcome outcome =
            save.run({still, kStuNo, QString::fromUtf8(c.clsNo), QString::fromUtf8(c.computerNo), 0, 0});
        EXPECT_FALSE(outcome.stored);
        EXPECT_FALSE(outcome.failure.isEmpty());
        // The failure must be the save's own reason, not the fake component's text.
        EXPECT_NE(outcome.failure, QStringLiteral("component complaint"));
    }
    EXPECT_TRUE(FakeFaceCheck::calls().empty());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM photo")).toInt(), 0);
    // No file or folder named 07 was made under the photo root.
    EXPECT_FALSE(QFileInfo::exists(tree.paizhaoDir() + QStringLiteral("/07")));
}

TEST_F(PhotoSaveTest, FailingStatusChangeTakesThePhotoRowWithItAndIsSaidOnce)
{
    // The trigger aborts every update of the student table, so the status change fails after the
    // photo row is written.
    exec("CREATE TRIGGER refuse_status BEFORE UPDATE ON student BEGIN SELECT RAISE(ABORT, 'status refused'); END");
    auto desk = deskWithStill();

    clickSave(*desk);

    // The failure of the writing itself has no plain box before the outcome.
    const QStringList texts = shownTexts();
    // Only the outcome box appears, and it carries the database's text.
    ASSERT_EQ(texts.size(), 1) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("考生%1拍照失败：").arg(kStuNo))) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("status refused"))) << texts[0].toStdString();
    // The photo row written before the refused update is gone as well.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM photo")).toInt(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT stu_status FROM student")).toInt(), 3);
    expectWaiting(*desk);
}

// Whichever write of the rows the disk refuses, the save fails with the
// database's text and neither the photo row nor the status change is stored.
TEST_F(PhotoSaveTest, OnAFailingDiskThePhotoRowAndTheStatusGoTogether)
{
    testsupport::FailingStorage disk;
    QString error;
    // The database is opened again after the failing storage is set up.
    ASSERT_TRUE(db().reopen(&error)) << error.toStdString();
    qint32 next = 10000000;
    // Each run gets a fresh number, so files left by earlier runs never clash with a new name.
    services.randomInt = [&next](qint32, qint32) { return next++; };
    desk::PhotoSaveRequest request;
    request.still = QImage(320, 240, QImage::Format_RGB888);
    request.still.fill(Qt::gray);
    request.stuNo = kStuNo;
    request.clsNo = QStringLiteral("S1");
    request.computerNo = QStringLiteral("07");

    desk::PhotoSaveOutcome outcome;
    // Runs the save once for each storage operation, failing that one operation, and checks the
    // outcome after every run through the second lambda.
    const int failures = disk.failEachOperationInTurn(
        [&] { outcome = desk::PhotoSave(*context, services).run(request); },
        [&](bool failed) {
            if (!failed) {
                EXPECT_TRUE(outcome.stored) << outcome.failure.toStdString();
                EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM photo")).toInt(), 1);
                EXPECT_EQ(db().scalar(QStringLiteral("SELECT stu_status FROM student")).toInt(), 4);
                return;
            }
            EXPECT_FALSE(outcome.stored);
            EXPECT_TRUE(outcome.writingFailed);
            EXPECT_FALSE(outcome.failure.isEmpty());
            // Reopened before reading, since the failed operation may have left the connection
            // unusable.
            ASSERT_TRUE(db().reopen(&error)) << error.toStdString();
            EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM photo")).toInt(), 0);
            EXPECT_EQ(db().scalar(QStringLiteral("SELECT stu_status FROM student")).toInt(), 3);
        });
    // More than two operations must have been failed for the walk to mean anything.
    EXPECT_GT(failures, 2);
}

// The whole road with the real face component of the build: a camera showing
// a face, saved against a registration photo of the same person.
TEST_F(PhotoSaveTest, RealComponentScoresTheSamePersonAtLeastSixty)
{
    const QString program = QStringLiteral(CANDICAM_BINARY_DIR "/program");
    const QString faces = QStringLiteral(CANDICAM_SOURCE_DIR "/tests/data/faces/");
    // The real component needs the cascade file of the build in the program tree.
    ASSERT_TRUE(QFile::copy(program + QStringLiteral("/haarcascade_frontalface_alt.xml"), tree.cascadeFile()));
    testsupport::writeFile(tree.picDir() + QStringLiteral("/A01/p.jpg"),
                           testsupport::readFile(faces + QStringLiteral("obama.jpg")));
    // The camera reads a still image file instead of a device.
    context->settings.setValue(QStringLiteral("camera/source"),
                               QStringLiteral("file:") + faces + QStringLiteral("obama2.jpg"));
    // Only the comparison is taken from standard services built on the build's program folder;
    // draws, tick and conversion stay the fixture's.
    services.faceCompare = desk::PhotoSaveServices::standard(core::AppContext(core::ProgramTree(program))).faceCompare;
    auto desk = deskWithStill();

    clickSave(*desk);

    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("考生%1拍照成功！").arg(kStuNo)});
    // A match of the same person must score at least 60.
    EXPECT_GE(db().scalar(QStringLiteral("SELECT Similarity FROM photo WHERE stu_no=?"), {kStuNo}).toInt(), 60);
}

// The face component scores a registration photo it cannot read as 0, as it
// does one without a face: the door photo is kept.
TEST_F(PhotoSaveTest, RealComponentKeepsThePhotoWhenTheRegistrationPhotoCannotBeRead)
{
    const QString program = QStringLiteral(CANDICAM_BINARY_DIR "/program");
    const QString faces = QStringLiteral(CANDICAM_SOURCE_DIR "/tests/data/faces/");
    ASSERT_TRUE(QFile::copy(program + QStringLiteral("/haarcascade_frontalface_alt.xml"), tree.cascadeFile()));
    context->settings.setValue(QStringLiteral("camera/source"),
                               QStringLiteral("file:") + faces + QStringLiteral("obama2.jpg"));
    services.faceCompare = desk::PhotoSaveServices::standard(core::AppContext(core::ProgramTree(program))).faceCompare;
    const QString registration = tree.picDir() + QStringLiteral("/A01/p.jpg");
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"missing", [&] { QFile::remove(registration); }},
        {"empty", [&] { testsupport::writeFile(registration, {}); }},
        {"damaged",
         [&] { testsupport::writeFile(registration, testsupport::readFile(faces + "obama.jpg").left(200)); }},
    };
    int saved = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        // The previous case moved the status to 4; it goes back to 3 so each case saves from the
        // same start.
        exec("UPDATE student SET stu_status=3");
        // Each case draws its own number, so its JPEG does not clash with the one kept before.
        draws = {qint32(50000000 + saved)};
        auto desk = deskWithStill();

        clickSave(*desk);

        EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("考生%1拍照成功！").arg(kStuNo)});
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM photo")).toInt(), ++saved);
        // The newest row is the one this case wrote; its score is 0.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT Similarity FROM photo ORDER BY photo_id DESC LIMIT 1")).toInt(),
                  0);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT stu_status FROM student")).toInt(), 4);
    }
}

} // namespace
