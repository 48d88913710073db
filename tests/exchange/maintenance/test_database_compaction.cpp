/*
 * Runs DatabaseCompaction on a database that was filled with bulky rows and then mostly emptied.
 * It checks that the file shrinks while keeping every row, the schema, user_version and the next
 * photo number, and that it still opens only with the settings key. A fault hook makes each Step
 * fail in turn, and a second open connection makes the run refuse; in both cases the file bytes
 * must stay as they were and the main connection must stay open. The data environment's recordsets
 * are opened before each run to show whether the run closed the connection under them.
 */
#include "exchange/maintenance/MaintenanceFixture.h"

#include "core/db/FileLock.h"
#include "core/environment/DataEnvironment.h"
#include "exchange/DatabaseCompaction.h"

using exchange::DatabaseCompaction;
using Step = DatabaseCompaction::Step;

class DatabaseCompactionTest : public MaintenanceFixture {
protected:
    QString databaseFile() const { return dataPath(QStringLiteral("StuDB.dat")); }
    // The name of a stale copy left behind by an earlier run; every run must end with it gone.
    QString copyFile() const { return dataPath(QStringLiteral("studb1.dat")); }
    QString key() const { return context->settings.databasePassword(); }
    core::env::DataEnvironment& env() { return *context->dataEnvironment; }

    // Candidates with bulky rows, most of which are deleted again, so that
    // the file holds free pages.
    void fillAndDelete()
    {
        addSession(QStringLiteral("01"));
        // One transaction around the 600 inserts keeps the fill fast; an assertion inside this
        // helper ends only the helper, not the calling test.
        core::db::Transaction transaction(db());
        const QString bulk(2000, QLatin1Char('x'));
        for (int i = 0; i < 300; ++i) {
            exec(QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_name, stu_addr) VALUES(?,?,?,?)"),
                 {QStringLiteral("S%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("01"), QStringLiteral("考生"),
                  bulk});
            exec(
                QStringLiteral("INSERT INTO photo(stu_no, photo_time, photo_name) VALUES(?, '2026-12-14 09:00:00', ?)"),
                {QStringLiteral("S%1").arg(i), bulk});
        }
        ASSERT_TRUE(transaction.commit());
        // Numbers compare as text, so S0000 to S0010 stay (11 candidates) and 289 of the 300 bulky
        // student rows go; the photo delete leaves 20 of 300, so nearly all the bulk becomes free
        // pages.
        exec(QStringLiteral("DELETE FROM student WHERE stu_no>'S0010'"));
        // The photo rows with the highest numbers go: the next one must
        // still get a number above them.
        exec(QStringLiteral("DELETE FROM photo WHERE photo_id>20"));
        // A non-zero user_version lets the last line of tableDump show that the compacted file
        // keeps it.
        exec(QStringLiteral("PRAGMA user_version=3"));
    }

    // The recordsets of the data environment are open on Conn1.
    void openRecordsets()
    {
        ASSERT_TRUE(env().Comxzrdcc());
        ASSERT_TRUE(env().Comxzks(QStringLiteral("01")));
    }
};

TEST_F(DatabaseCompactionTest, CompactedFileIsSmallerHoldsTheSameRowsAndOpensOnlyWithTheKey)
{
    fillAndDelete();
    openRecordsets();
    const auto before = tableDump(db());
    const qint64 sizeBefore = QFileInfo(databaseFile()).size();
    // A stale copy planted beforehand must be cleared by the run; the test checks below that it is
    // gone.
    testsupport::writeFile(copyFile(), "a copy left by a failed run");

    const auto outcome = DatabaseCompaction(*context).run();
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    EXPECT_TRUE(outcome.reopenError.isEmpty());

    // Only about 31 of the 600 bulky rows remain, so a quarter of the old size leaves a wide
    // margin.
    EXPECT_LT(QFileInfo(databaseFile()).size(), sizeBefore / 4);
    EXPECT_FALSE(QFileInfo::exists(copyFile()));
    EXPECT_TRUE(db().isOpen());
    EXPECT_EQ(tableDump(db()), before);
    // The recordsets stay closed; the commands run again at once.
    EXPECT_FALSE(env().rsComxzks().isOpen());
    EXPECT_FALSE(env().rsComxzrdcc().isOpen());
    EXPECT_TRUE(env().Comxzks(QStringLiteral("01"))) << env().rsComxzks().lastError().toStdString();
    EXPECT_EQ(env().rsComxzks().recordCount(), 11);
    exec(QStringLiteral("INSERT INTO photo(stu_no, photo_name) VALUES('S0001','new.jpg')"));
    // 301 is one past the 300 photo ids issued before the deletes, not one past the 20 left, so
    // the autoincrement counter must survive compaction.
    EXPECT_EQ(db().lastInsertRowId(), 301);

    QString error;
    EXPECT_FALSE(core::db::Database::open(databaseFile(), QString(), &error));
    EXPECT_FALSE(core::db::Database::open(databaseFile(), key() + QStringLiteral("x"), &error));
    // The first 15 bytes of an unencrypted SQLite file read "SQLite format 3"; here they must not.
    EXPECT_NE(testsupport::readFile(databaseFile()).left(15), QByteArray("SQLite format 3"));
    auto again = core::db::Database::open(databaseFile(), key(), &error);
    ASSERT_TRUE(again) << error.toStdString();
    EXPECT_EQ(again->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

TEST_F(DatabaseCompactionTest, FailureAtAnyStepLeavesTheOriginalAndReopensTheConnection)
{
    fillAndDelete();
    for (const Step failing : {Step::RemoveStale, Step::Copy, Step::Check, Step::Replace}) {
        SCOPED_TRACE(int(failing));
        // Each failed run leaves the recordsets closed, so every round opens them again.
        openRecordsets();
        const QByteArray original = testsupport::readFile(databaseFile());
        DatabaseCompaction compaction(*context);
        // The hook returns a message only for the chosen step and an empty text for the others;
        // that message must come back as the run's error.
        compaction.setFault([&](Step step) { return step == failing ? QStringLiteral("磁盘已满") : QString(); });

        const auto outcome = compaction.run();
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, QStringLiteral("磁盘已满"));
        EXPECT_TRUE(outcome.reopenError.isEmpty());
        EXPECT_EQ(testsupport::readFile(databaseFile()), original);
        EXPECT_FALSE(QFileInfo::exists(copyFile()));
        EXPECT_TRUE(db().isOpen());
        EXPECT_FALSE(env().rsComxzks().isOpen());
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM student")), 11);
        // The lock is shared again: a compaction without faults runs.
        EXPECT_FALSE(db().holdsExclusiveLock());
    }
    // A clean run after four failed ones shows that none of them left a copy or a lock behind.
    const auto outcome = DatabaseCompaction(*context).run();
    EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
}

TEST_F(DatabaseCompactionTest, AnotherOpenConnectionRefusesTheRunAndChangesNothing)
{
    fillAndDelete();
    openRecordsets();
    const QByteArray original = testsupport::readFile(databaseFile());
    QString error;
    auto other = core::db::Database::open(databaseFile(), key(), &error);
    ASSERT_TRUE(other) << error.toStdString();

    auto outcome = DatabaseCompaction(*context).run();
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, core::db::FileLock::inUseText());
    EXPECT_EQ(testsupport::readFile(databaseFile()), original);
    // Conn1 was never closed: its recordsets still hold their rows.
    EXPECT_TRUE(env().rsComxzks().isOpen());
    EXPECT_TRUE(other->scalar(QStringLiteral("SELECT count(*) FROM student")).isValid());

    // Once the other connection is gone the run goes through, and the
    // connection reopened on the new file guards it again. Twice in a row.
    other.reset();
    outcome = DatabaseCompaction(*context).run();
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    outcome = DatabaseCompaction(*context).run();
    ASSERT_TRUE(outcome.ok) << outcome.error.toStdString();
    other = core::db::Database::open(databaseFile(), key(), &error);
    ASSERT_TRUE(other) << error.toStdString();
    // After two runs the reopened connection still detects an outside connection, so the lock
    // check works on the new file too.
    EXPECT_EQ(DatabaseCompaction(*context).run().error, core::db::FileLock::inUseText());
}
