/*
 * Tests SessionCleanup on sessions whose candidates have registration photos in data/pic,
 * sometimes in a stu_picdir sub-folder, on-site photos in data/paizhao/<session> and ID-card
 * photos in data/cardPic. It checks which rows and files go, which session codes and photo names
 * are refused, and that a database failure leaves rows and files as they were. Other tests cover a
 * cleanup stopped after its commit: the files it had not yet removed are removed by the next
 * start-up or clean, going by data/cleanup.journal. A journal that is damaged, or that names
 * anything still in use or outside data/pic, removes nothing and is deleted. CleanupOutcome
 * carries the cleaned and refused codes, the files left and an error text.
 */
#include "exchange/maintenance/MaintenanceFixture.h"

#include "app/InterruptedWork.h"
#include "exchange/SessionCleanup.h"

using exchange::CleanupOutcome;
using exchange::SessionCleanup;

namespace {

// Builds a QStringList from UTF-8 literals so that lists of expected codes stay short.
QStringList codes(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* code : list)
        result << QString::fromUtf8(code);
    return result;
}

} // namespace

class SessionCleanupTest : public MaintenanceFixture {
protected:
    // Three sessions: candidates with registration photos directly in
    // data/pic and in a sub-folder, on-site photo folders, ID-card photos.
    void addThreeSessions()
    {
        // Only A is enabled. A2's folder " sub " and B1's "B1.jpg  " in "sub\deep" carry stray
        // spaces and a backslash, yet must resolve to pic/sub/A2.jpg and pic/sub/deep/B1.jpg. A3
        // has no photo.
        addSession(QStringLiteral("A"), true);
        addSession(QStringLiteral("B"));
        addSession(QStringLiteral("C"));
        addCandidate(QStringLiteral("A1"), QStringLiteral("A"), QStringLiteral("A1.jpg"), {}, QStringLiteral("ID-A1"));
        addCandidate(QStringLiteral("A2"), QStringLiteral("A"), QStringLiteral("A2.jpg"), QStringLiteral(" sub "));
        addCandidate(QStringLiteral("A3"), QStringLiteral("A"));
        addCandidate(QStringLiteral("B1"), QStringLiteral("B"), QStringLiteral("B1.jpg  "),
                     QStringLiteral("sub\\deep"));
        addCandidate(QStringLiteral("C1"), QStringLiteral("C"), QStringLiteral("C1.jpg"), {}, QStringLiteral("ID-C1"));
        addCandidate(QStringLiteral("C2"), QStringLiteral("C"), QStringLiteral("C2.jpg"), QStringLiteral("sub"));
        writeData(QStringLiteral("pic/A1.jpg"));
        writeData(QStringLiteral("pic/sub/A2.jpg"));
        // Same name as A2's photo, but not in A2's folder.
        writeData(QStringLiteral("pic/A2.jpg"));
        writeData(QStringLiteral("pic/sub/deep/B1.jpg"));
        writeData(QStringLiteral("pic/C1.jpg"));
        writeData(QStringLiteral("pic/sub/C2.jpg"));
        writeData(QStringLiteral("paizhao/A/A1.jpg"));
        writeData(QStringLiteral("paizhao/A/nested/x.jpg"));
        // B's on-site folder is spelled in lower case.
        writeData(QStringLiteral("paizhao/b/B1.jpg"));
        writeData(QStringLiteral("paizhao/C/C1.jpg"));
        // ID-card photos are named by stu_id_no and are expected to survive each cleanup.
        writeData(QStringLiteral("cardPic/ID-A1.jpg"));
        writeData(QStringLiteral("cardPic/ID-C1.jpg"));
    }

    // The rows of one session in every table a cleanup touches.
    QStringList sessionRows(const QString& clsNo)
    {
        // Photo and status rows are found through the session's student rows, so leftover photo or
        // status rows would not show once those are gone; the tests also count those tables by
        // candidate number. Cells pass through toString, so NULL and empty text look alike here.
        QStringList lines;
        for (const QString& sql :
             {QStringLiteral("SELECT * FROM class WHERE cls_no=? ORDER BY rowid"),
              QStringLiteral("SELECT * FROM student WHERE cls_no=? ORDER BY rowid"),
              QStringLiteral(
                  "SELECT * FROM photo WHERE stu_no IN (SELECT stu_no FROM student WHERE cls_no=?) ORDER BY rowid"),
              QStringLiteral(
                  "SELECT * FROM status WHERE stu_no IN (SELECT stu_no FROM student WHERE cls_no=?) ORDER BY rowid")}) {
            const auto rows = db().query(sql, {clsNo});
            EXPECT_TRUE(rows) << db().lastError().toStdString();
            for (const QVariantList& row : rows.value_or(core::db::Rows{}).values) {
                QStringList cells;
                for (const QVariant& cell : row)
                    cells << cell.toString();
                lines << cells.join(u'|');
            }
        }
        return lines;
    }

    // A fresh SessionCleanup for each call, so no state carries over from one run to the next.
    CleanupOutcome clean(const QStringList& sessions) { return SessionCleanup(*context).clean(sessions); }
};

TEST_F(SessionCleanupTest, TwoOfThreeSessionsGoWithTheirRowsAndFilesTheThirdStaysWhole)
{
    addThreeSessions();
    const QStringList keptRows = sessionRows(QStringLiteral("C"));
    ASSERT_EQ(keptRows.size(), 7); // class, two candidates, two photo and two log rows
    auto keptFiles = dataFiles();
    // Six files are expected to go; the map left behind is exactly what must remain.
    for (const char* gone : {"pic/A1.jpg", "pic/sub/A2.jpg", "pic/sub/deep/B1.jpg", "paizhao/A/A1.jpg",
                             "paizhao/A/nested/x.jpg", "paizhao/b/B1.jpg"})
        ASSERT_EQ(keptFiles.remove(QString::fromUtf8(gone)), 1) << gone;

    // Items name sessions without regard to letter case ("b" folder of "B").
    const CleanupOutcome outcome = clean(codes({"A", "B"}));
    // The cleaned codes come back in the order they were given.
    EXPECT_EQ(outcome.cleaned, codes({"A", "B"}));
    EXPECT_TRUE(outcome.refused.isEmpty());
    EXPECT_TRUE(outcome.filesLeft.isEmpty()) << outcome.filesLeft.join(u',').toStdString();
    EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();

    for (const QString& gone : {QStringLiteral("A"), QStringLiteral("B")})
        EXPECT_TRUE(sessionRows(gone).isEmpty()) << gone.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM photo WHERE stu_no LIKE 'A%' OR stu_no LIKE 'B%'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM status WHERE stu_no LIKE 'A%' OR stu_no LIKE 'B%'")), 0);
    // A was the only enabled session, so no enabled row may remain.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM class WHERE cls_enable<>0")), 0);
    EXPECT_EQ(sessionRows(QStringLiteral("C")), keptRows);
    // What stays: the third session's files, the ID-card photos, the photo
    // of A2's name outside its folder, the emptied sub-folders of data/pic.
    EXPECT_EQ(dataFiles(), keptFiles);
    EXPECT_TRUE(exists(QStringLiteral("cardPic/ID-A1.jpg")));
    EXPECT_TRUE(exists(QStringLiteral("pic/A2.jpg")));
    // Emptied folders under data/pic stay; the session's on-site folder goes whole, nested folder
    // included, while paizhao itself stays.
    EXPECT_TRUE(QFileInfo(dataPath(QStringLiteral("pic/sub/deep"))).isDir());
    EXPECT_FALSE(exists(QStringLiteral("paizhao/A")));
    EXPECT_TRUE(QFileInfo(dataPath(QStringLiteral("paizhao"))).isDir());
    // Only C is still listed.
    EXPECT_EQ(SessionCleanup(*context).sessions(), std::optional<QStringList>(codes({"C"})));
}

TEST_F(SessionCleanupTest, RegistrationPhotoOfAKeptCandidateStays)
{
    addSession(QStringLiteral("A"));
    addSession(QStringLiteral("B"));
    addSession(QStringLiteral("C"));
    // A1 uses folder "s". B1's "S " and "SHARED.JPG." name the same file once letter case, the
    // trailing dot and the trailing space are ignored. C1's photo lies directly in data/pic, which
    // makes it a different file.
    addCandidate(QStringLiteral("A1"), QStringLiteral("A"), QStringLiteral("shared.jpg"), QStringLiteral("s"));
    // The same file, spelled as Windows made it.
    addCandidate(QStringLiteral("B1"), QStringLiteral("B"), QStringLiteral("SHARED.JPG."), QStringLiteral("S "));
    addCandidate(QStringLiteral("C1"), QStringLiteral("C"), QStringLiteral("shared.jpg"));
    writeData(QStringLiteral("pic/s/shared.jpg"));
    writeData(QStringLiteral("pic/shared.jpg"));

    // Cleaning A keeps pic/s/shared.jpg because B1 still names it.
    EXPECT_EQ(clean(codes({"A"})).cleaned, codes({"A"}));
    EXPECT_TRUE(exists(QStringLiteral("pic/s/shared.jpg")));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM student WHERE stu_no='A1'")), 0);

    // Its last user gone, the file goes; the other folder's file stays.
    EXPECT_EQ(clean(codes({"B"})).cleaned, codes({"B"}));
    EXPECT_FALSE(exists(QStringLiteral("pic/s/shared.jpg")));
    EXPECT_TRUE(exists(QStringLiteral("pic/shared.jpg")));
}

TEST_F(SessionCleanupTest, SessionWhoseCodeCannotNameAFolderIsLeftWhole)
{
    addSession(QStringLiteral("A"));
    addCandidate(QStringLiteral("A1"), QStringLiteral("A"), QStringLiteral("A1.jpg"));
    writeData(QStringLiteral("pic/A1.jpg"));
    writeData(QStringLiteral("paizhao/A/A1.jpg"));
    // Seven codes that are empty, made only of dots, or that contain a separator or a drive colon.
    // Each of their candidates names A1.jpg, which exists in pic, so a run that went ahead would
    // remove a file.
    const QStringList unsafe = codes({"", ".", "..", "...", "a/b", "..\\data", "c:x"});
    for (const QString& code : unsafe) {
        addSession(code);
        addCandidate(QStringLiteral("X") + code, code, QStringLiteral("A1.jpg"));
    }
    const auto rowsBefore = tableDump(db());
    const auto filesBefore = dataFiles();

    const CleanupOutcome outcome = clean(unsafe);
    // Each code is refused, in the order given, and neither rows nor files change.
    EXPECT_EQ(outcome.refused, unsafe);
    EXPECT_TRUE(outcome.cleaned.isEmpty());
    EXPECT_EQ(tableDump(db()), rowsBefore);
    EXPECT_EQ(dataFiles(), filesBefore);
    EXPECT_EQ(SessionCleanup::refusedText(QStringLiteral("..")), QStringLiteral("场次..的代码无效，未清除！"));

    // The safe session ticked after them still goes.
    EXPECT_EQ(clean(codes({"..", "A"})).cleaned, codes({"A"}));
    EXPECT_FALSE(exists(QStringLiteral("paizhao/A")));
    // All seven refused sessions remain; only A's class row went.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM class")), unsafe.size());
}

TEST_F(SessionCleanupTest, UnsafePhotoNamesLoseTheirRowsButNameNoFile)
{
    addSession(QStringLiteral("A"));
    // Each of these names resolves outside data/pic: a parent folder, a parent in the name, pic's
    // own parent through "..", and an absolute folder. Their rows still go with the session.
    addCandidate(QStringLiteral("A1"), QStringLiteral("A"), QStringLiteral("outdb.dat"), QStringLiteral(".."));
    addCandidate(QStringLiteral("A2"), QStringLiteral("A"), QStringLiteral("../outdb.dat"));
    addCandidate(QStringLiteral("A3"), QStringLiteral("A"), QStringLiteral(".."), QStringLiteral("pic"));
    addCandidate(QStringLiteral("A4"), QStringLiteral("A"), QStringLiteral("x.jpg"), QStringLiteral("/tmp"));
    const auto filesBefore = dataFiles();
    // The file the first two names point at really exists, so an unchanged file map shows that it
    // was spared.
    ASSERT_TRUE(filesBefore.contains(QStringLiteral("outdb.dat")));

    const CleanupOutcome outcome = clean(codes({"A"}));
    EXPECT_EQ(outcome.cleaned, codes({"A"}));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM student")), 0);
    EXPECT_EQ(dataFiles(), filesBefore);
}

TEST_F(SessionCleanupTest, DatabaseFailureKeepsTheSessionItHitAndStops)
{
    addSession(QStringLiteral("A"));
    addSession(QStringLiteral("B"));
    addCandidate(QStringLiteral("A1"), QStringLiteral("A"), QStringLiteral("A1.jpg"));
    addCandidate(QStringLiteral("B1"), QStringLiteral("B"), QStringLiteral("B1.jpg"));
    writeData(QStringLiteral("pic/A1.jpg"));
    writeData(QStringLiteral("paizhao/A/A1.jpg"));
    // The verdict-log delete fails after the photo rows went.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON status BEGIN SELECT RAISE(ABORT,'日志被锁定'); END"));
    // Comparing every row afterwards shows that the photo deletes were rolled back along with the
    // failed step.
    const auto rowsBefore = tableDump(db());
    const auto filesBefore = dataFiles();

    // The run stops at A, so B is neither cleaned nor touched.
    const CleanupOutcome outcome = clean(codes({"A", "B"}));
    EXPECT_TRUE(outcome.cleaned.isEmpty());
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("日志被锁定"))) << outcome.error.toStdString();
    EXPECT_EQ(tableDump(db()), rowsBefore);
    EXPECT_EQ(dataFiles(), filesBefore);
}

TEST_F(SessionCleanupTest, ACleanupStoppedAfterItsCommitIsFinishedByTheNextStartOrCleanup)
{
    // Two rounds from the same starting state: in one, start-up finishes the stopped cleanup; in
    // the other, the next clean does.
    for (const bool byStart : {true, false}) {
        SCOPED_TRACE(byStart ? "next start" : "next cleanup");
        addThreeSessions();
        auto keptFiles = dataFiles();
        for (const char* gone : {"pic/A1.jpg", "pic/sub/A2.jpg", "paizhao/A/A1.jpg", "paizhao/A/nested/x.jpg"})
            ASSERT_EQ(keptFiles.remove(QString::fromUtf8(gone)), 1) << gone;

        // Stopped as a crash would stop it: A's rows are gone, its files not.
        SessionCleanup stopped(*context);
        // The hook stops the run right after A's delete is committed, so A's rows are gone but its
        // files are not, and B is never reached.
        stopped.setStopAfterCommit([](const QString& clsNo) { return clsNo == u"A"; });
        EXPECT_TRUE(stopped.clean(codes({"A", "B"})).cleaned.isEmpty());
        EXPECT_TRUE(sessionRows(QStringLiteral("A")).isEmpty());
        EXPECT_FALSE(sessionRows(QStringLiteral("B")).isEmpty());
        EXPECT_TRUE(exists(QStringLiteral("pic/A1.jpg")));
        EXPECT_TRUE(exists(QStringLiteral("paizhao/A/nested/x.jpg")));

        if (byStart) {
            // Dropping the context closes the database; start-up then prepares it again with
            // finishInterruptedWork, which must remove A's files.
            context.reset();
            QString error;
            context = core::Startup::prepare(tree, &error, app::finishInterruptedWork);
            ASSERT_TRUE(context) << error.toStdString();
            EXPECT_EQ(dataFiles(), keptFiles);
        } else {
            // This clean finishes A first and then cleans B, so B's two files come off the
            // expected map too.
            const CleanupOutcome outcome = clean(codes({"B"}));
            EXPECT_EQ(outcome.cleaned, codes({"B"}));
            EXPECT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
            keptFiles.remove(QStringLiteral("pic/sub/deep/B1.jpg"));
            keptFiles.remove(QStringLiteral("paizhao/b/B1.jpg"));
            EXPECT_EQ(dataFiles(), keptFiles);
        }
        EXPECT_FALSE(exists(QStringLiteral("paizhao/A")));
        EXPECT_TRUE(exists(QStringLiteral("pic/A2.jpg")));
        // On both paths the journal is gone once its work is done.
        EXPECT_FALSE(exists(QStringLiteral("cleanup.journal")));

        // The next round starts from an empty database and data folder.
        exec(QStringLiteral("DELETE FROM photo"));
        exec(QStringLiteral("DELETE FROM status"));
        exec(QStringLiteral("DELETE FROM student"));
        exec(QStringLiteral("DELETE FROM class"));
        // Rows and folders are cleared and an empty data/pic is made again, so the next round's
        // addThreeSessions starts as the first one did.
        for (const QString& folder : {QStringLiteral("pic"), QStringLiteral("paizhao"), QStringLiteral("cardPic")})
            ASSERT_TRUE(QDir(dataPath(folder)).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(dataPath(QStringLiteral("pic"))));
    }
}

TEST_F(SessionCleanupTest, AJournalThatWasNeverCommittedOrIsDamagedOrHostileRemovesNothing)
{
    addThreeSessions();
    // Each journal names a session and its photos as [folder, name] pairs; damaged marks the cases
    // whose journal cannot be read and must yield an error.
    const struct {
        const char* what;
        QByteArray journal;
        bool damaged;
    } cases[] = {
        {"its session is still there: cut short before the commit", R"({"session":"C","photos":[["","C1.jpg"]]})",
         false},
        {"a photo another candidate names", R"({"session":"gone","photos":[["","C1.jpg"],["sub","C2.jpg"]]})", false},
        {"names that leave data/pic",
         R"({"session":"gone","photos":[["..","outdb.dat"],["","../outdb.dat"],["/tmp","x.jpg"],["..",".."]]})", false},
        {"a session code that names no folder", R"({"session":"..","photos":[]})", false},
        {"an empty session code", R"({"session":"","photos":[]})", false},
        {"cut in the middle", R"({"session":"gone","photos":[["","C1)", true},
        {"not an object", "[1,2]", true},
        {"a name that is not a text", R"({"session":"gone","photos":[["",5]]})", true},
        {"an empty file", "", true},
    };
    // The snapshots are taken once, so a case that removed something would also fail every case
    // after it.
    const auto filesBefore = dataFiles();
    const auto rowsBefore = tableDump(db());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(dataPath(QStringLiteral("cleanup.journal")), c.journal);
        const CleanupOutcome outcome = SessionCleanup(*context).finishInterrupted();
        // A readable journal that must not act gives no error, and an unreadable one reports one;
        // either way the journal is deleted and no row or file changes.
        EXPECT_EQ(outcome.error.isEmpty(), !c.damaged) << outcome.error.toStdString();
        EXPECT_TRUE(outcome.filesLeft.isEmpty());
        EXPECT_FALSE(exists(QStringLiteral("cleanup.journal")));
        EXPECT_EQ(dataFiles(), filesBefore);
        EXPECT_EQ(tableDump(db()), rowsBefore);
    }
}

TEST(SessionCleanupItems, ItemTextCarriesTheCode)
{
    // Covers a normal code, an empty code, and a code made of the very characters that the item
    // text wraps around it.
    for (const QString& code : {QStringLiteral("01"), QString(), QStringLiteral("第场")}) {
        EXPECT_EQ(SessionCleanup::itemText(code), QStringLiteral("第") + code + QStringLiteral("场"));
        // sessionOfItem must invert itemText exactly, even when the code repeats the wrapping
        // characters.
        EXPECT_EQ(SessionCleanup::sessionOfItem(SessionCleanup::itemText(code)), code);
    }
}
