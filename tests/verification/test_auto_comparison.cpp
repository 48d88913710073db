/*
 * Tests the automatic photo comparison, in which each recorded on-site photo is scored against its
 * candidate's registration photo by a face component. The score is stored with a similarity mark,
 * and the candidate's verdict comes from the site threshold and the candidate's last photo by
 * time. The fixture builds candidates whose registration photos carry valid marks, and shots whose
 * files sit under the session folder. Its run() hands each progress report to a list as
 * position*1000+count. Most tests answer through the fake component, one subclass registers the
 * real library, and the window tests drive the same run through its form and a single message box.
 */
#include "verification/VerificationFixture.h"

#include "core/shell/MainWindowItems.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/FrmMain.h"
#include "core/shell/ui/ShellWindows.h"
#include "platform/component/ComponentRegistry.h"
#include "support/fake_facecheck/FakeFaceCheck.h"
#include "verification/AutoComparison.h"
#include "verification/ui/VerificationWindows.h"
#include "verification/ui/frmAutoPicComp.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using core::MessageBox;
using testsupport::FakeFaceCheck;
using testsupport::FakeFaceOutcome;
using verification::AutoComparison;
using verification::AutoComparisonResult;

namespace {

using End = AutoComparisonResult::End;

// The session of every candidate and photo; addShot writes its files under paizhao/01 to match.
const QString kSession = QStringLiteral("01");

} // namespace

// A site whose candidates have registration photos with their marks and
// on-site photos on disk; the fake component answers the comparisons.
class AutoComparisonTest : public VerificationFixture {
protected:
    void SetUp() override
    {
        // The base fixture runs first so that dir and context exist before the fake is installed
        // into the directory.
        VerificationFixture::SetUp();
        // Clears the fake's script, call list and object counters, so counts and queued answers
        // from an earlier test never leak in.
        FakeFaceCheck::reset();
        FakeFaceCheck::installInto(QFile::encodeName(dir.path()).toStdString());
        addSession(kSession);
        // The site row: DefaultSim 60 is the threshold most tests compare against, so a score of
        // 59 is suspected and 60 passes.
        exec(QStringLiteral("INSERT INTO unit(examunit_no, examunit_name, DefaultSim) VALUES('3201','考点',60)"));
    }

    core::CEncrypt encrypt()
    {
        // Reads the stamp constants from settings; marks made and checked here must use the same
        // constants as the run.
        const auto constants = core::StampConstants::fromSettings(context->settings);
        // EXPECT rather than ASSERT because gtest's ASSERT macros need a void function; on failure
        // the default constants keep the test going with the failure recorded.
        EXPECT_TRUE(constants);
        return core::CEncrypt(constants.value_or(core::StampConstants()));
    }

    // A candidate with a registration photo in data/pic whose mark is stored
    // (markOf: nullopt stores a Null mark).
    void addMarked(const QString& stuNo, int status = 4)
    {
        Candidate c{stuNo, kSession};
        c.status = status;
        c.stuPic = stuNo + QStringLiteral(".jpg");
        addCandidate(c);
        // The file content names the candidate, so each registration photo differs and a mark made
        // for one never fits another.
        testsupport::writeFile(dataPath(QStringLiteral("pic/") + stuNo + QStringLiteral(".jpg")),
                               QByteArray("registration photo of ") + stuNo.toUtf8());
        auto e = encrypt();
        // The mark is made from the file as written and the candidate number, so changing either
        // afterwards makes the photo count as replaced.
        const auto mark =
            core::RegistrationPhotoMark::make(e, dataPath(QStringLiteral("pic/") + stuNo + ".jpg"), stuNo);
        // In this void helper a failed ASSERT returns before the mark is stored.
        ASSERT_TRUE(mark);
        exec(QStringLiteral("UPDATE student SET PhotoMark=? WHERE stu_no=?"), {*mark, stuNo});
    }

    // A photo record with its file in data/paizhao/01.
    qint64 addShot(const QString& stuNo, const QString& name,
                   const QString& time = QStringLiteral("2026-12-14 09:00:00"))
    {
        // Content includes the name, so every on-site photo file is distinct.
        testsupport::writeFile(dataPath(QStringLiteral("paizhao/01/") + name),
                               QByteArray("on-site photo ") + name.toUtf8());
        // Returns the new photo_id, used by similarity() and markProves().
        return addPhoto(stuNo, name, 0.0, 0.0, time);
    }

    // workers 1 where the fake answers from a script in call order.
    AutoComparisonResult run(QList<int>* positions = nullptr, int workers = 0)
    {
        // workers is passed straight through; tests that queue fake answers pass 1 so that the
        // answers are used in the order of the photos.
        AutoComparison comparison(db(), tree, context->settings, workers);
        // Packs each report into one int, so a single list shows both order and total: photo 1 of
        // 1 becomes 1001. A null list ignores progress.
        return comparison.run([positions](int position, int count) {
            if (positions)
                positions->append(position * 1000 + count);
        });
    }

    int status(const QString& stuNo)
    {
        return scalar(QStringLiteral("SELECT stu_status FROM student WHERE stu_no=?"), {stuNo}).toInt();
    }

    QVariant similarity(qint64 photoId)
    {
        // Returns the raw value so that tests can tell a Null (never scored) from a score of 0.
        return scalar(QStringLiteral("SELECT Similarity FROM photo WHERE photo_id=?"), {photoId});
    }

    // Whether the photo's stored similarity mark proves its stored similarity.
    bool markProves(const QString& stuNo, qint64 photoId, const QString& name)
    {
        auto rows =
            db().query(QStringLiteral("SELECT Similarity, Mark_Similarity FROM photo WHERE photo_id=?"), {photoId});
        // A missing photo row counts as not proven.
        if (!rows || rows->isEmpty())
            return false;
        auto e = encrypt();
        // Checks the on-site file, the stored score and the candidate number against the stored
        // mark; MissingStamp::Fails makes an absent mark fail instead of passing.
        const auto check =
            core::SimilarityMark::check(e, dataPath(QStringLiteral("paizhao/01/") + name), rows->values[0][0].toInt(),
                                        stuNo, rows->values[0][1].toString(), core::MissingStamp::Fails);
        // Only Intact counts; any other check result is a failure.
        return check == core::StampCheck::Intact;
    }
};

// One candidate and one photo are run once per case. A score at or above the threshold gives
// verdict 0, and a score below it gives 3 and counts as suspected. Even threshold 0 with score 0
// passes.
TEST_F(AutoComparisonTest, ScoreAgainstTheThreshold)
{
    struct Case {
        int threshold;
        int score;
        int verdict;
        const char* text;
    } cases[] = {
        {60, 60, 0, "自动比对完成！"},
        {60, 59, 3, "自动比对完成！疑似数据1条,"},
        {60, 100, 0, "自动比对完成！"},
        {0, 0, 0, "自动比对完成！"},
    };
    // Starts at status 2, so a verdict of 0 shows the run wrote it.
    addMarked(QStringLiteral("0101"), 2);
    const qint64 photo = addShot(QStringLiteral("0101"), QStringLiteral("a.jpg"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threshold << " " << c.score);
        // The threshold is changed before each run, so every run must read DefaultSim afresh.
        exec(QStringLiteral("UPDATE unit SET DefaultSim=?"), {c.threshold});
        FakeFaceCheck::setSimilarity(c.score);
        QList<int> positions;
        const AutoComparisonResult result = run(&positions);
        EXPECT_EQ(result.end, End::Finished);
        EXPECT_EQ(result.message(), QString::fromUtf8(c.text));
        EXPECT_EQ(status(QStringLiteral("0101")), c.verdict);
        EXPECT_EQ(similarity(photo).toInt(), c.score);
        EXPECT_TRUE(markProves(QStringLiteral("0101"), photo, QStringLiteral("a.jpg")));
        // One photo gives exactly one progress report: position 1 of 1, packed as 1001.
        EXPECT_EQ(positions, QList<int>{1001});
    }
    // The component got the on-site photo, the registration photo, the
    // face-detection file and 0 for the score, once per run.
    const auto calls = FakeFaceCheck::calls();
    // One comparison per run, and one component object created and released per run: four cases
    // give four calls, four objects and none alive.
    ASSERT_EQ(calls.size(), std::size(cases));
    EXPECT_EQ(QString::fromStdString(calls[0].onsite), dataPath(QStringLiteral("paizhao/01/a.jpg")));
    EXPECT_EQ(QString::fromStdString(calls[0].registration), dataPath(QStringLiteral("pic/0101.jpg")));
    EXPECT_EQ(QString::fromStdString(calls[0].cascade), tree.cascadeFile());
    // The score argument goes into the component as 0, which is why a component that writes
    // nothing leaves a score of 0.
    EXPECT_EQ(calls[0].similarityOnEntry, platform::Variant(0));
    EXPECT_EQ(FakeFaceCheck::objectsCreated(), int(std::size(cases)));
    EXPECT_EQ(FakeFaceCheck::objectsAlive(), 0);
    // The automatic run adds no verdict log row for the candidate.
    EXPECT_EQ(logRows(QStringLiteral("0101")).size(), 0); // no verdict log row
}

// With one worker the queued scores go to the photos in time order, and photo_id breaks ties. That
// order is early (80), late (40), t1 (30), t2 (90).
TEST_F(AutoComparisonTest, TheLastPhotoByTimeDecides)
{
    addMarked(QStringLiteral("0101"));
    addMarked(QStringLiteral("0102"));
    // Inserted out of time order; the tie at 09:10 goes by photo_id.
    const qint64 late =
        addShot(QStringLiteral("0101"), QStringLiteral("late.jpg"), QStringLiteral("2026-12-14 09:05:00"));
    const qint64 early =
        addShot(QStringLiteral("0101"), QStringLiteral("early.jpg"), QStringLiteral("2026-12-14 09:00:00"));
    const qint64 tie1 =
        addShot(QStringLiteral("0102"), QStringLiteral("t1.jpg"), QStringLiteral("2026-12-14 09:10:00"));
    const qint64 tie2 =
        addShot(QStringLiteral("0102"), QStringLiteral("t2.jpg"), QStringLiteral("2026-12-14 09:10:00"));
    // Scores in call order: early, late, t1, t2.
    FakeFaceCheck::queue({FakeFaceOutcome::score(80), FakeFaceOutcome::score(40), FakeFaceOutcome::score(30),
                          FakeFaceOutcome::score(90)});

    const AutoComparisonResult result = run(nullptr, 1);
    // Suspected counts photos below the threshold, not candidates: late (40) and t1 (30) make 2.
    EXPECT_EQ(result.message(), QStringLiteral("自动比对完成！疑似数据2条,"));
    // 0101's last photo is late at 40, below 60, so it gets 3. 0102's last is t2, which wins the
    // 09:10 tie by photo_id, so 90 gives 0.
    EXPECT_EQ(status(QStringLiteral("0101")), 3);
    EXPECT_EQ(status(QStringLiteral("0102")), 0);
    EXPECT_EQ(similarity(early).toInt(), 80);
    EXPECT_EQ(similarity(late).toInt(), 40);
    EXPECT_EQ(similarity(tie1).toInt(), 30);
    EXPECT_EQ(similarity(tie2).toInt(), 90);
    EXPECT_TRUE(markProves(QStringLiteral("0101"), late, QStringLiteral("late.jpg")));

    // A second run over the same data writes the same again.
    FakeFaceCheck::queue({FakeFaceOutcome::score(80), FakeFaceOutcome::score(40), FakeFaceOutcome::score(30),
                          FakeFaceOutcome::score(90)});
    // A rerun over unchanged data gives the same counts, verdicts and scores.
    EXPECT_EQ(run(nullptr, 1).message(), QStringLiteral("自动比对完成！疑似数据2条,"));
    EXPECT_EQ(status(QStringLiteral("0101")), 3);
    EXPECT_EQ(similarity(late).toInt(), 40);
}

// Each case spoils a fresh candidate's registration photo or mark. Any spoiling gives -1 and
// counts both photos as replaced. The photos are still scored while the file is readable, but not
// when it is missing or when its name leads out of the pic folder.
TEST_F(AutoComparisonTest, RegistrationPhotoFailingItsMarkGivesReplaced)
{
    // How the registration photo or its mark went wrong; compared says
    // whether the photo is still scored.
    struct Case {
        const char* what;
        std::function<void(const QString& stuNo)> spoil;
        bool compared;
    } cases[] = {
        {"file replaced",
         [this](const QString& s) {
             testsupport::writeFile(dataPath(QStringLiteral("pic/") + s + ".jpg"), "another face");
         },
         true},
        {"Null mark", [this](const QString& s) { exec("UPDATE student SET PhotoMark=NULL WHERE stu_no=?", {s}); },
         true},
        {"empty mark", [this](const QString& s) { exec("UPDATE student SET PhotoMark='' WHERE stu_no=?", {s}); }, true},
        {"file missing", [this](const QString& s) { QFile::remove(dataPath(QStringLiteral("pic/") + s + ".jpg")); },
         false},
        {"unsafe name",
         [this](const QString& s) { exec("UPDATE student SET stu_pic='../StuDB.dat' WHERE stu_no=?", {s}); }, false},
    };
    // Gives each case a new candidate number, 021, 022 and so on, so the cases never share rows.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The photo rows are cleared and the fake is reset each round, so the call count covers
        // only this case.
        exec(QStringLiteral("DELETE FROM photo"));
        FakeFaceCheck::reset();
        const QString stuNo = QStringLiteral("02%1").arg(++n);
        addMarked(stuNo, 2);
        c.spoil(stuNo);
        // Two photos, both scored high: the candidate still ends at -1.
        const qint64 first = addShot(stuNo, stuNo + QStringLiteral("a.jpg"), QStringLiteral("2026-12-14 09:00:00"));
        const qint64 second = addShot(stuNo, stuNo + QStringLiteral("b.jpg"), QStringLiteral("2026-12-14 09:05:00"));
        // Nulls the scores addPhoto stored, so a photo left unscored shows as Null.
        exec(QStringLiteral("UPDATE photo SET Similarity=NULL"));
        FakeFaceCheck::setSimilarity(95);

        const AutoComparisonResult result = run();
        // Replaced is counted per photo: two photos make 2 even for one candidate.
        EXPECT_EQ(result.message(), QStringLiteral("自动比对完成！照片被替换2条。"));
        EXPECT_EQ(status(stuNo), -1);
        // A missing file or unsafe name stops the component from being called at all.
        EXPECT_EQ(FakeFaceCheck::calls().size(), c.compared ? 2u : 0u);
        EXPECT_EQ(similarity(first), c.compared ? QVariant(95) : QVariant());
        EXPECT_EQ(similarity(second).isNull(), !c.compared);
        if (c.compared) {
            // When scored, the later photo's stored 95 is also proven by its mark.
            EXPECT_TRUE(markProves(stuNo, second, stuNo + QStringLiteral("b.jpg")));
        }
    }
}

// finishedText appends the suspected, replaced and missing parts in that order and leaves out
// every part whose count is 0.
TEST_F(AutoComparisonTest, EndTexts)
{
    struct Case {
        int suspected, replaced, missing;
        const char* text;
    } cases[] = {
        {0, 0, 0, "自动比对完成！"},
        {2, 1, 0, "自动比对完成！疑似数据2条,照片被替换1条。"},
        {0, 1, 0, "自动比对完成！照片被替换1条。"},
        {2, 0, 0, "自动比对完成！疑似数据2条,"},
        {0, 0, 3, "自动比对完成！照片文件缺失3条。"},
        {1, 2, 3, "自动比对完成！疑似数据1条,照片被替换2条。照片文件缺失3条。"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verification::finishedText(c.suspected, c.replaced, c.missing), QString::fromUtf8(c.text));

    // A failed result puts its failure text after the fixed error prefix.
    AutoComparisonResult failed{End::Failed};
    failed.failure = QStringLiteral("没有找到人脸");
    EXPECT_EQ(failed.message(), QStringLiteral("自动比对出错，错误：没有找到人脸"));
    // NoPhotos has a fixed text of its own, whatever the counts.
    EXPECT_EQ(AutoComparisonResult{End::NoPhotos}.message(), QStringLiteral("不存在摄像记录，不能进行自动比对。"));
}

// Three photos cannot be compared and count as missing: a record without a file, a photo of a
// number not in the student table, and a name that leads out of the photo folder. The run still
// finishes.
TEST_F(AutoComparisonTest, PhotosWithoutFileOrCandidateAreSkippedAndCounted)
{
    addMarked(QStringLiteral("0101"), 2);
    addMarked(QStringLiteral("0102"), 2);
    addPhoto(QStringLiteral("0101"), QStringLiteral("gone.jpg"), 0.0, 0.0, QStringLiteral("2026-12-14 09:00:00"));
    addShot(QStringLiteral("9999"), QStringLiteral("stranger.jpg"), QStringLiteral("2026-12-14 09:01:00"));
    addPhoto(QStringLiteral("0102"), QStringLiteral("../../StuDB.dat"), 0.0, 0.0,
             QStringLiteral("2026-12-14 09:02:00"));
    // Stored in another letter case and with a trailing blank, as Windows kept it.
    const qint64 kept = addShot(QStringLiteral("0101"), QStringLiteral("a.jpg"), QStringLiteral("2026-12-14 09:03:00"));
    // The stored name differs from the file only in case and a trailing blank, and it is still
    // found and scored.
    exec(QStringLiteral("UPDATE photo SET photo_name='A.JPG ' WHERE photo_id=?"), {kept});
    FakeFaceCheck::setSimilarity(70);

    const AutoComparisonResult result = run();
    EXPECT_EQ(result.end, End::Finished);
    EXPECT_EQ(result.message(), QStringLiteral("自动比对完成！照片文件缺失3条。"));
    // Only the kept photo reached the component.
    EXPECT_EQ(FakeFaceCheck::calls().size(), 1u);
    EXPECT_EQ(status(QStringLiteral("0101")), 0);
    // A candidate none of whose photos was scored keeps its old status.
    EXPECT_EQ(status(QStringLiteral("0102")), 2); // its only photo was skipped
    EXPECT_EQ(similarity(kept).toInt(), 70);
}

// A component that leaves the score argument alone yields 0, because the argument enters as 0.
// With threshold 60 that makes the photo suspected and the candidate 3.
TEST_F(AutoComparisonTest, AComponentThatWritesNothingScoresZero)
{
    addMarked(QStringLiteral("0101"));
    addMarked(QStringLiteral("0102"));
    addShot(QStringLiteral("0101"), QStringLiteral("a.jpg"), QStringLiteral("2026-12-14 09:00:00"));
    const qint64 silent =
        addShot(QStringLiteral("0102"), QStringLiteral("b.jpg"), QStringLiteral("2026-12-14 09:01:00"));
    FakeFaceCheck::queue({FakeFaceOutcome::score(80), FakeFaceOutcome::writeNothing()});

    EXPECT_EQ(run(nullptr, 1).message(), QStringLiteral("自动比对完成！疑似数据1条,"));
    EXPECT_EQ(similarity(silent).toInt(), 0);
    EXPECT_EQ(status(QStringLiteral("0102")), 3);
    // The second call, the one that wrote nothing, still got 0 on entry.
    EXPECT_EQ(FakeFaceCheck::calls().at(1).similarityOnEntry, platform::Variant(0));
}

// A failure ends the run as Failed. Everything written for earlier photos stays, and the failing
// photo and everything after it are left as they were.
TEST_F(AutoComparisonTest, FailuresEndTheRunAndKeepWhatWasWritten)
{
    addMarked(QStringLiteral("0101"), 2);
    addMarked(QStringLiteral("0102"), 2);
    const qint64 first =
        addShot(QStringLiteral("0101"), QStringLiteral("a.jpg"), QStringLiteral("2026-12-14 09:00:00"));
    const qint64 second =
        addShot(QStringLiteral("0102"), QStringLiteral("b.jpg"), QStringLiteral("2026-12-14 09:01:00"));
    exec(QStringLiteral("UPDATE photo SET Similarity=NULL"));

    // The first photo scores 75 and the second makes the component fail with a message that
    // becomes the failure text.
    FakeFaceCheck::queue({FakeFaceOutcome::score(75), FakeFaceOutcome::fail("没有找到人脸")});
    AutoComparisonResult result = run(nullptr, 1);
    EXPECT_EQ(result.end, End::Failed);
    EXPECT_EQ(result.message(), QStringLiteral("自动比对出错，错误：没有找到人脸"));
    EXPECT_EQ(status(QStringLiteral("0101")), 0);
    EXPECT_EQ(similarity(first).toInt(), 75);
    EXPECT_EQ(status(QStringLiteral("0102")), 2);
    EXPECT_TRUE(similarity(second).isNull());
    // The component object is released even when the run ends in a failure.
    EXPECT_EQ(FakeFaceCheck::objectsAlive(), 0);

    // A photo whose writes fail keeps none of them; the ones before it stay.
    exec(QStringLiteral("UPDATE photo SET Similarity=NULL"));
    // This trigger aborts any update of the second photo's row with its own message. The run
    // reports that message, and neither the photo's score nor its candidate's status changes.
    exec(QStringLiteral("CREATE TRIGGER photo_full BEFORE UPDATE ON photo WHEN NEW.photo_id=%1 "
                        "BEGIN SELECT RAISE(ABORT, '磁盘已满'); END")
             .arg(second));
    // A fixed score for every call, unlike the queue; 10 is below 60, so the first candidate
    // becomes 3.
    FakeFaceCheck::setSimilarity(10);
    result = run();
    EXPECT_EQ(result.message(), QStringLiteral("自动比对出错，错误：磁盘已满"));
    EXPECT_EQ(status(QStringLiteral("0101")), 3);
    EXPECT_EQ(similarity(first).toInt(), 10);
    EXPECT_EQ(status(QStringLiteral("0102")), 2);
    EXPECT_TRUE(similarity(second).isNull());
    // Removed so that the later parts can write to the second photo again.
    exec(QStringLiteral("DROP TRIGGER photo_full"));

    // The component cannot be created: nothing is written.
    exec(QStringLiteral("UPDATE photo SET Similarity=NULL"));
    // When the component cannot be created nothing is scored, and the message carries the creation
    // error.
    FakeFaceCheck::failCreationWith("组件未注册");
    result = run();
    EXPECT_TRUE(result.message().startsWith(QStringLiteral("自动比对出错，错误：")));
    EXPECT_TRUE(result.message().contains(QStringLiteral("组件未注册")));
    EXPECT_TRUE(similarity(first).isNull());
    // Cleared so that the next part fails only for its own reason.
    FakeFaceCheck::failCreationWith({});

    // A threshold that is Null ends the run before any photo.
    exec(QStringLiteral("UPDATE unit SET DefaultSim=NULL"));
    // A Null threshold fails before any photo, unlike a missing site row, which means threshold 0
    // in the next test.
    result = run();
    EXPECT_EQ(result.end, End::Failed);
    EXPECT_TRUE(similarity(first).isNull());
}

TEST_F(AutoComparisonTest, NoPhotosChangesNothingAndNoSiteRowMeansThresholdZero)
{
    addMarked(QStringLiteral("0101"), 2);
    // No photo rows: the run ends as NoPhotos, leaves statuses alone and never creates the
    // component.
    const AutoComparisonResult none = run();
    EXPECT_EQ(none.end, End::NoPhotos);
    EXPECT_EQ(status(QStringLiteral("0101")), 2);
    EXPECT_EQ(FakeFaceCheck::objectsCreated(), 0);

    // Without a site row the threshold is 0, so a score of 1 still passes and the candidate gets
    // 0.
    exec(QStringLiteral("DELETE FROM unit"));
    addShot(QStringLiteral("0101"), QStringLiteral("a.jpg"));
    FakeFaceCheck::setSimilarity(1);
    EXPECT_EQ(run().message(), QStringLiteral("自动比对完成！"));
    EXPECT_EQ(status(QStringLiteral("0101")), 0);
}

// The real face component of the build, registered in the test's program
// folder in place of the fake, over a site made of the face fixtures.
class RealComponentComparisonTest : public AutoComparisonTest {
protected:
    void SetUp() override
    {
        // Runs the fake's setup first; the registry entry written next replaces the fake's entry
        // under the same name.
        AutoComparisonTest::SetUp();
        const QString program = QStringLiteral(CANDICAM_PROGRAM_DIR);
        // Written directly: the library's self-registration would name the
        // fake, whose registration entry this process has loaded already.
        platform::ComponentRegistry(QFile::encodeName(tree.componentRegistry()).toStdString())
            .add({"ZorvexFace.FaceCheck",
                  QFile::encodeName(program + QStringLiteral("/libZorvexFace.so")).toStdString(),
                  "ZorvexFace_CreateObject"});
        // QFile::copy does not overwrite an existing file, so the fixture's cascade file is
        // removed before the real one is copied in.
        QFile::remove(tree.cascadeFile());
        ASSERT_TRUE(QFile::copy(program + QStringLiteral("/haarcascade_frontalface_alt.xml"), tree.cascadeFile()));
    }

    static QByteArray face(const char* name)
    {
        // Reads a fixture face image from the source tree.
        return testsupport::readFile(QStringLiteral(CANDICAM_SOURCE_DIR "/tests/data/faces/") + QLatin1String(name));
    }

    // A candidate whose registration photo is a fixture face, with its mark.
    void addFace(const QString& stuNo, const char* registration)
    {
        // addMarked writes a text photo and its mark first; the face and a fresh mark overwrite
        // both.
        addMarked(stuNo, 2);
        testsupport::writeFile(dataPath(QStringLiteral("pic/") + stuNo + QStringLiteral(".jpg")), face(registration));
        auto e = encrypt();
        // The mark must be made again from the face bytes, or the photo would count as replaced.
        const auto mark =
            core::RegistrationPhotoMark::make(e, dataPath(QStringLiteral("pic/") + stuNo + ".jpg"), stuNo);
        ASSERT_TRUE(mark);
        exec(QStringLiteral("UPDATE student SET PhotoMark=? WHERE stu_no=?"), {*mark, stuNo});
    }

    qint64 addFaceShot(const QString& stuNo, const QString& name, const QByteArray& bytes, const QString& time)
    {
        // addShot writes placeholder content, which is then overwritten; empty bytes leave an
        // empty file.
        const qint64 id = addShot(stuNo, name, time);
        testsupport::writeFile(dataPath(QStringLiteral("paizhao/01/") + name), bytes);
        return id;
    }

    // Everything a run leaves: the photo rows, the verdicts, and the order
    // of the writes as triggers logged them.
    QStringList leftBehind()
    {
        QStringList state;
        const auto photos =
            db().query(QStringLiteral("SELECT photo_id, Similarity, Mark_Similarity FROM photo ORDER BY photo_id"));
        const auto students = db().query(QStringLiteral("SELECT stu_no, stu_status FROM student ORDER BY stu_no"));
        const auto writes = db().query(QStringLiteral("SELECT what FROM write_log ORDER BY seq"));
        EXPECT_TRUE(photos && students && writes);
        // Photos by id, then students by number, then log lines by sequence, so comparing two
        // lists compares both the final state and the order of the writes.
        for (const auto* rows : {&*photos, &*students, &*writes}) {
            for (const QVariantList& row : rows->values) {
                QStringList fields;
                for (const QVariant& value : row)
                    fields.append(value.isNull() ? QStringLiteral("NULL") : value.toString());
                state.append(fields.join(u' '));
            }
        }
        return state;
    }

    void resetWrites()
    {
        // Puts back what a run writes: scores and marks Null, every status 2, and the log emptied,
        // so a second run starts where the first did.
        exec(QStringLiteral("UPDATE photo SET Similarity=NULL, Mark_Similarity=NULL"));
        exec(QStringLiteral("UPDATE student SET stu_status=2"));
        exec(QStringLiteral("DELETE FROM write_log"));
    }
};

// The two readable shots are expected to match their registration faces at 60 or more. 0102's two
// shots, an empty file and a truncated image, cannot be read and count as missing without stopping
// the run.
TEST_F(RealComponentComparisonTest, AnUnreadableOnsitePhotoIsSkippedAndCountedAndTheRestScored)
{
    addFace(QStringLiteral("0101"), "obama.jpg");
    addFace(QStringLiteral("0102"), "biden.jpg");
    addFace(QStringLiteral("0103"), "obama2.jpg");
    const qint64 before =
        addFaceShot(QStringLiteral("0101"), QStringLiteral("a.jpg"), face("obama3.jpg"), "2026-12-14 09:00:00");
    const qint64 empty = addFaceShot(QStringLiteral("0102"), QStringLiteral("b.jpg"), {}, "2026-12-14 09:01:00");
    // Keeps only the first 300 bytes, so the image is cut short.
    const qint64 damaged = addFaceShot(QStringLiteral("0102"), QStringLiteral("c.jpg"), face("biden2.jpg").left(300),
                                       "2026-12-14 09:02:00");
    const qint64 after =
        addFaceShot(QStringLiteral("0103"), QStringLiteral("d.jpg"), face("obama.jpg"), "2026-12-14 09:03:00");
    exec(QStringLiteral("UPDATE photo SET Similarity=NULL"));

    // A rerun does the same: the unreadable photos never stop a run.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        const AutoComparisonResult result = run();
        EXPECT_EQ(result.end, End::Finished);
        EXPECT_EQ(result.message(), QStringLiteral("自动比对完成！照片文件缺失2条。"));
        EXPECT_GE(similarity(before).toInt(), 60);
        EXPECT_GE(similarity(after).toInt(), 60);
        EXPECT_TRUE(similarity(empty).isNull());
        EXPECT_TRUE(similarity(damaged).isNull());
        EXPECT_EQ(status(QStringLiteral("0101")), 0);
        EXPECT_EQ(status(QStringLiteral("0102")), 2); // neither of its photos could be read
        EXPECT_EQ(status(QStringLiteral("0103")), 0);
    }
}

// Runs the same site with one worker and then with four, and expects identical scores, verdicts,
// counts, progress and order of writes.
TEST_F(RealComponentComparisonTest, SeveralAtOnceEqualsOneAtATime)
{
    exec(QStringLiteral("CREATE TABLE write_log(seq INTEGER PRIMARY KEY, what TEXT)"));
    // The log triggers record every photo and student update in the order it happens.
    exec(QStringLiteral("CREATE TRIGGER log_photo AFTER UPDATE ON photo BEGIN INSERT INTO write_log(what) "
                        "VALUES('photo ' || NEW.photo_id || ' ' || ifnull(NEW.Similarity, 'NULL')); END"));
    exec(QStringLiteral("CREATE TRIGGER log_student AFTER UPDATE ON student BEGIN INSERT INTO write_log(what) "
                        "VALUES('student ' || NEW.stu_no || ' ' || NEW.stu_status); END"));
    // One person, two people, a candidate photographed twice, a replaced
    // registration photo, a missing and an empty on-site photo.
    const char* const faces[] = {"obama.jpg", "obama2.jpg", "obama3.jpg", "biden.jpg", "biden2.jpg"};
    int shot = 0;
    for (int i = 0; i < 10; ++i) {
        // Candidates 0100 to 0109, with registration faces in turn from the five fixtures.
        const QString stuNo = QStringLiteral("01%1").arg(i, 2, 10, QLatin1Char('0'));
        addFace(stuNo, faces[i % 5]);
        // 0103 gets two shots and the others one, 11 shots in all; shot k is taken at minute k, so
        // time order equals shot order.
        for (int n = 0; n < (i == 3 ? 2 : 1); ++n, ++shot)
            addFaceShot(stuNo, QStringLiteral("s%1.jpg").arg(shot), face(faces[(i * 3 + n + 1) % 5]),
                        QStringLiteral("2026-12-14 09:%1:00").arg(shot, 2, 10, QLatin1Char('0')));
    }
    // 0105's registration photo is overwritten after its mark was made, so it is the one replaced
    // candidate.
    testsupport::writeFile(dataPath(QStringLiteral("pic/0105.jpg")), face("biden.jpg"));
    // Tracing the shot counter, s7 belongs to 0106 and s9 to 0108; a removed file and an empty
    // file give the two missing photos.
    QFile::remove(dataPath(QStringLiteral("paizhao/01/s7.jpg")));
    testsupport::writeFile(dataPath(QStringLiteral("paizhao/01/s9.jpg")), {});
    // Also clears the log lines that the setup's own student updates produced.
    resetWrites();

    const AutoComparisonResult single = run(nullptr, 1);
    const QStringList oneAtATime = leftBehind();
    resetWrites();
    QList<int> positions;
    const AutoComparisonResult several = run(&positions, 4);

    EXPECT_EQ(single.end, End::Finished);
    EXPECT_EQ(several.message(), single.message());
    EXPECT_EQ(several.suspected, single.suspected);
    EXPECT_EQ(several.replaced, single.replaced);
    EXPECT_EQ(several.missing, 2);
    // Four workers leave the same rows and the same order of writes as one.
    EXPECT_EQ(leftBehind(), oneAtATime);
    QList<int> expected;
    // Progress is reported once for each of the 11 photos, missing ones included, in order: 1011,
    // 2011 and so on up to 11011.
    for (int i = 1; i <= shot; ++i)
        expected.append(i * 1000 + shot);
    EXPECT_EQ(positions, expected);
    // The run judged someone of each kind.
    EXPECT_GT(single.suspected, 0);
    EXPECT_EQ(single.replaced, 1);
}

// The window: started from the main window's item, its buttons are off and
// it cannot be closed while the run goes; one box tells the outcome.
class AutoComparisonWindowTest : public AutoComparisonTest {
protected:
    void SetUp() override
    {
        AutoComparisonTest::SetUp();
        // Makes the AutoCompare window available to open by name.
        verification::registerVerificationWindows(context->windows);
    }

    void TearDown() override
    {
        // Closes the window if a test left it open, then runs posted events and deferred deletes
        // so that it is gone before the next test.
        if (QWidget* window = context->windows.find(core::WindowName::AutoCompare))
            window->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <class T>
    static T* child(const QWidget* window, const char* name)
    {
        T* widget = window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_TRUE(widget) << name;
        return widget;
    }
};

TEST_F(AutoComparisonWindowTest, RunFromTheMainWindow)
{
    // Needed here to open the main window, whose menu item starts the comparison window.
    core::registerShellWindows(context->windows);
    addMarked(QStringLiteral("0101"));
    addShot(QStringLiteral("0101"), QStringLiteral("a.jpg"), QStringLiteral("2026-12-14 09:00:00"));
    addShot(QStringLiteral("0101"), QStringLiteral("b.jpg"), QStringLiteral("2026-12-14 09:01:00"));
    FakeFaceCheck::setSimilarity(50);

    auto* main = qobject_cast<core::FrmMain*>(context->windows.open(core::WindowName::Main));
    ASSERT_TRUE(main);
    // With every right turned off the item is still enabled.
    main->applyRights({false, false, false, false});
    auto* item = main->findChild<QAction*>(QStringLiteral("mnuzdbd"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    QWidget* w = context->windows.find(core::WindowName::AutoCompare);
    // The window opened by the item is shown and modal, and fits within 1024 by 768.
    ASSERT_TRUE(w && w->isVisible() && w->isModal());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("照片自动比对"));
    EXPECT_LE(w->frameGeometry().width(), 1024);
    EXPECT_LE(w->frameGeometry().height(), 768);
    // Before a run the hint label shows and the progress label is hidden.
    EXPECT_TRUE(child<QLabel>(w, "labT")->isVisible());
    EXPECT_FALSE(child<QLabel>(w, "Label1")->isVisible());

    // While the run lets events through, the buttons are off and the window
    // stays open.
    bool checked = false;
    // The timer fires only while the click's run lets events through, so checked proves that the
    // run did. The buttons are off then, and the window refuses to close.
    QTimer::singleShot(0, w, [&] {
        checked = true;
        EXPECT_FALSE(child<QPushButton>(w, "Command1")->isEnabled());
        EXPECT_FALSE(child<QPushButton>(w, "Command3")->isEnabled());
        w->close();
        EXPECT_TRUE(w->isVisible());
    });
    child<QPushButton>(w, "Command1")->click();
    EXPECT_TRUE(checked);

    // One box for the whole run. Both photos scored 50, below 60, so 2 are suspected and the
    // candidate's last photo gives 3.
    ASSERT_EQ(MessageBox::shown().size(), 1);
    const MessageBox::Shown box = MessageBox::shown().at(0);
    EXPECT_EQ(box.title, QStringLiteral("自动比对"));
    EXPECT_EQ(box.text, QStringLiteral("自动比对完成！疑似数据2条,"));
    EXPECT_EQ(box.icon, MessageBox::Icon::Information);
    EXPECT_FALSE(child<QLabel>(w, "labT")->isVisible());
    // After the run the progress label and bar show the last position, 2 of 2.
    EXPECT_EQ(child<QLabel>(w, "Label1")->text(), QStringLiteral("正在自动照片比对......2/2"));
    EXPECT_EQ(child<QProgressBar>(w, "ProgressBar1")->value(), 2);
    EXPECT_EQ(child<QProgressBar>(w, "ProgressBar1")->maximum(), 2);
    EXPECT_TRUE(child<QPushButton>(w, "Command1")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(w, "Command3")->isEnabled());
    EXPECT_EQ(status(QStringLiteral("0101")), 3);

    // Closing through the button and running deferred deletes takes the window out of the
    // registry.
    child<QPushButton>(w, "Command3")->click();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(context->windows.find(core::WindowName::AutoCompare));
    // The main window has no automatic owner here, so it is deleted and the deletion processed.
    main->deleteLater();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(AutoComparisonWindowTest, ADatabaseFailureIsShownAndTheWindowGoesOn)
{
    // Without the photo table the run fails on the database; the box is Critical and its text
    // names the table.
    exec(QStringLiteral("DROP TABLE photo"));
    QWidget* w = context->windows.open(core::WindowName::AutoCompare, true);
    ASSERT_TRUE(w);
    child<QPushButton>(w, "Command1")->click();
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown().at(0).icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(MessageBox::shown().at(0).text.startsWith(QStringLiteral("自动比对出错，错误：")));
    EXPECT_TRUE(MessageBox::shown().at(0).text.contains(QStringLiteral("photo")));
    // The window stays open and the start button comes back on after a failure.
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(child<QPushButton>(w, "Command1")->isEnabled());

    // And a run over an empty photo table says so.
    exec(QStringLiteral(
        "CREATE TABLE photo(photo_id INTEGER PRIMARY KEY, stu_no TEXT, photo_time TEXT, photo_name TEXT, "
        "Similarity INTEGER, Mark_Similarity TEXT)"));
    // Cleared so that the count that follows sees only the new box.
    MessageBox::clearShown();
    child<QPushButton>(w, "Command1")->click();
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown().at(0).text, QStringLiteral("不存在摄像记录，不能进行自动比对。"));
    EXPECT_EQ(MessageBox::shown().at(0).icon, MessageBox::Icon::Information);
}
