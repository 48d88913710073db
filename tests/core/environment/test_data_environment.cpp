/*
 * Checks the six commands of the data environment against rows the fixture inserts. For each query
 * it checks which rows come back, in what order, under which field names, and where the recordset
 * is positioned afterwards. It also covers running a command twice, running it without its
 * parameters, replacing its text, and using it across a close and reopen of the shared connection.
 * Each Comxxx call runs the command of that name and fills the matching rsComxxx recordset, which
 * stays open until it is closed. Running a command while its recordset is still open fails.
 */
#include "core/environment/environment_fixture.h"

using core::env::Recordset;

namespace {

using DataEnvironmentTest = EnvironmentTest;

TEST_F(DataEnvironmentTest, PhotoRecordsComeNewestFirstByPhotoIdNotByTime)
{
    // The times run against the ids: a photo taken on a clock set back must
    // still count as the latest when its id is the highest.
    addPhoto(7, QStringLiteral("S001"), QStringLiteral("2026-03-01 09:30:00"), QStringLiteral("a.jpg"));
    // Id 9 has the earliest time, yet it must come first.
    addPhoto(9, QStringLiteral("S001"), QStringLiteral("2026-03-01 08:00:00"), QStringLiteral("c.jpg"));
    addPhoto(8, QStringLiteral("S001"), QStringLiteral("2026-03-01 10:00:00"), QStringLiteral("b.jpg"));
    // Id 10 belongs to another candidate, so it must not appear in the result.
    addPhoto(10, QStringLiteral("S002"), QStringLiteral("2026-03-01 11:00:00"), QStringLiteral("other.jpg"));

    // The candidate number is passed in lower case, so "s001" must still find the rows stored as
    // "S001".
    ASSERT_TRUE(env->Comphotorec(QStringLiteral("s001"))) << env->rsComphotorec().lastError().toStdString();
    const Recordset& rs = env->rsComphotorec();
    EXPECT_EQ(rs.fieldNames(), (QStringList{"photo_time", "photo_name", "clipX", "clipY"}));
    // The expected order follows ids 9, 8, 7 from highest to lowest. Ordering by time, newest
    // first, would give b, a, c instead.
    EXPECT_EQ(column(rs, QStringLiteral("PHOTO_NAME")), (QStringList{"c.jpg", "b.jpg", "a.jpg"}));
    // Positions count from 1, so a freshly opened recordset with rows stands on its first row.
    EXPECT_EQ(rs.absolutePosition(), 1);
    EXPECT_EQ(rs.value(QStringLiteral("photo_name")).toString(), QStringLiteral("c.jpg"));
    // Field lookup ignores case here too: clipy reads clipY, which the fixture sets to 300.
    EXPECT_EQ(rs.value(QStringLiteral("clipy")).toDouble(), 300.0);
}

TEST_F(DataEnvironmentTest, VerdictHistoryLabelsEveryStatusCodeInLogOrder)
{
    struct Case {
        QVariant code;
        QString label;
    };
    // Codes 0 to 3 have labels. Code 4, code -1 and a null code have none, so both label columns
    // must come back empty for them.
    const QList<Case> cases = {
        {QStringLiteral("0"), QStringLiteral("正常")},
        {QStringLiteral("1"), QStringLiteral("缺考")},
        {QStringLiteral("2"), QStringLiteral("替考")},
        {QStringLiteral("3"), QStringLiteral("疑似")},
        {QStringLiteral("4"), QString()},
        {QStringLiteral("-1"), QString()},
        {QVariant(), QString()},
    };
    // Each row's previous verdict is the code of the row before it.
    QVariant previous = QStringLiteral("1");
    QStringList expectedNew, expectedPrevious;
    QString previousLabel = QStringLiteral("缺考");
    // Each row is logged with its previous code set to the code of the row before it. The first
    // row therefore has previous code 1, and the row with code 4 has previous code 3. The expected
    // previous labels shift by one in the same way.
    for (const Case& c : cases) {
        addStatus(QStringLiteral("S001"), c.code, previous);
        expectedNew.append(c.label);
        expectedPrevious.append(previousLabel);
        previous = c.code;
        previousLabel = c.label;
    }
    // This row belongs to another candidate and must be filtered out.
    addStatus(QStringLiteral("S002"), QStringLiteral("2"), QStringLiteral("1"));

    ASSERT_TRUE(env->Comrdjl(QStringLiteral("S001"))) << env->rsComrdjl().lastError().toStdString();
    const Recordset& rs = env->rsComrdjl();
    // The two verdict columns are returned under their label names instead of the raw code
    // columns.
    EXPECT_EQ(rs.fieldNames(), (QStringList{"stu_no", "结果", "上次结果", "users_no", "user_name", "sta_modi_time"}));
    EXPECT_EQ(column(rs, QStringLiteral("结果")), expectedNew);
    EXPECT_EQ(column(rs, QStringLiteral("上次结果")), expectedPrevious);

    // The result list's design text labels the candidate's own status alike.
    int stuNo = 0;
    // The null case is skipped because stu_status takes an integer. Each remaining code gets its
    // own candidate R1, R2 and so on, all in session 01.
    for (const Case& c : cases) {
        if (!c.code.isNull())
            addStudent(QStringLiteral("R%1").arg(++stuNo), QStringLiteral("01"), {}, c.code.toInt());
    }
    // Comxxcx takes no parameter. Its label column must use the same code-to-label mapping as the
    // verdict history.
    ASSERT_TRUE(env->Comxxcx());
    const QStringList labels = column(env->rsComxxcx(), QStringLiteral("结果"));
    QStringList expectedLabels;
    for (const Case& c : cases) {
        if (!c.code.isNull())
            expectedLabels.append(c.label);
    }
    EXPECT_EQ(labels, expectedLabels);
    EXPECT_EQ(env->rsComxxcx().fieldNames(),
              (QStringList{"stu_no", "stu_name", "stu_sex", "cls_no", "结果", "stu_status", "stu_pic", "stu_picdir",
                           "stu_id_no"}));
}

// A query with no matching rows still succeeds: the recordset is open and empty, and it is at BOF
// and EOF at the same time.
TEST_F(DataEnvironmentTest, VerdictHistoryOfACandidateWithoutLogRowsIsOpenAndEmpty)
{
    addStatus(QStringLiteral("S002"), QStringLiteral("0"), QStringLiteral("1"));
    ASSERT_TRUE(env->Comrdjl(QStringLiteral("S001")));
    const Recordset& rs = env->rsComrdjl();
    EXPECT_TRUE(rs.isOpen());
    EXPECT_EQ(rs.recordCount(), 0);
    EXPECT_TRUE(rs.bof());
    EXPECT_TRUE(rs.eof());
}

TEST_F(DataEnvironmentTest, SessionListHoldsOnlyTheEnabledSession)
{
    // Only session 02 is enabled. Disabled sessions are inserted both before and after it.
    addClass(QStringLiteral("03"), false);
    addClass(QStringLiteral("02"), true);
    addClass(QStringLiteral("01"), false);
    ASSERT_TRUE(env->Comxzrdcc());
    EXPECT_EQ(column(env->rsComxzrdcc(), QStringLiteral("cls_no")), QStringList{"02"});
    EXPECT_EQ(env->rsComxzrdcc().fieldNames(), (QStringList{"cls_no", "cls_name"}));
    // The recordset is closed before the command runs again, because a command whose recordset is
    // still open fails.
    env->rsComxzrdcc().close();

    // With no session enabled, the command still succeeds and leaves an open, empty recordset.
    ASSERT_TRUE(db().exec(QStringLiteral("UPDATE class SET cls_enable=0")));
    ASSERT_TRUE(env->Comxzrdcc());
    EXPECT_TRUE(env->rsComxzrdcc().isOpen());
    EXPECT_EQ(env->rsComxzrdcc().recordCount(), 0);
}

TEST_F(DataEnvironmentTest, SessionPatternIgnoresLetterCaseAndListsEachSessionOnce)
{
    // The pattern ignores case, so AB% matches ab1, AB1 and Ab2 but not xab. ab1 and AB1 must
    // count as one session.
    addStudent(QStringLiteral("S1"), QStringLiteral("ab1"));
    addStudent(QStringLiteral("S2"), QStringLiteral("AB1"));
    addStudent(QStringLiteral("S3"), QStringLiteral("ab1"));
    addStudent(QStringLiteral("S4"), QStringLiteral("Ab2"));
    addStudent(QStringLiteral("S5"), QStringLiteral("xab"));

    ASSERT_TRUE(env->Comstucc(QStringLiteral("AB%")));
    QStringList sessions = column(env->rsComstucc(), QStringLiteral("cls_no"));
    // The values are lowered and sorted because the test does not fix which spelling of a session
    // survives or the row order.
    for (QString& s : sessions)
        s = s.toLower();
    sessions.sort();
    EXPECT_EQ(sessions, (QStringList{"ab1", "ab2"}));
}

TEST_F(DataEnvironmentTest, ReplacedResultTextRunsWithItsOwnParameters)
{
    addStudent(QStringLiteral("S3"), QStringLiteral("01"));
    addStudent(QStringLiteral("S1"), QStringLiteral("01"));
    addStudent(QStringLiteral("S2"), QStringLiteral("02"));
    addStudent(QStringLiteral("S4"), QStringLiteral("01"));

    Recordset& rs = env->rsComxxcx();
    int moves = 0;
    // Counts moveComplete signals. Opening the recordset through the command counts as one.
    QObject::connect(&rs, &Recordset::moveComplete, [&] { ++moves; });

    // The command is looked up in lower case while the environment method is Comxxcx, so command
    // names match without regard to case.
    core::env::Command* command = env->Commands().item(QStringLiteral("comxxcx"));
    ASSERT_NE(command, nullptr);
    // The replacement text carries its own two parameters, and Comxxcx runs it as given. The
    // second parameter matches no name, so the result is S1, S3 and S4 of session 01, ordered by
    // stu_no.
    command->setCommandText(
        QStringLiteral("select stu_no, stu_name from student where cls_no=? or stu_name=? order by stu_no"),
        {QStringLiteral("01"), QStringLiteral("nobody")});
    ASSERT_TRUE(env->Comxxcx()) << command->lastError().toStdString();
    EXPECT_EQ(column(rs, QStringLiteral("stu_no")), (QStringList{"S1", "S3", "S4"}));
    EXPECT_EQ(rs.fieldNames(), (QStringList{"stu_no", "stu_name"}));
    EXPECT_EQ(moves, 1);

    // Each move reports once, the ones that leave the rows included.
    const std::function<bool()> steps[] = {
        [&] { return rs.moveNext(); },
        [&] { return rs.moveLast(); },
        [&] { return rs.moveNext(); },
        [&] { return rs.movePrevious(); },
        [&] { return rs.find(QStringLiteral("stu_no"), QStringLiteral("s3")); },
        [&] { return rs.moveFirst(); },
        [&] { return rs.movePrevious(); },
        [&] { return rs.setAbsolutePosition(2); },
    };
    // The steps start on row 1 of 3. They go next to 2, last to 3, next to EOF, previous back to
    // 3, find "s3" (case ignored) to row 2, first to 1, previous to BOF, and finally to position
    // 2. Every step must succeed, including the moves off the rows.
    for (const auto& step : steps)
        ASSERT_TRUE(step());
    // One signal is expected per step, plus the one from opening.
    EXPECT_EQ(moves, 1 + int(std::size(steps)));
    EXPECT_EQ(rs.absolutePosition(), 2);
    // Moving writes nothing, so the table still holds exactly the four inserted rows.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM student")).toInt(), 4);

    // The replaced text stays until replaced again.
    rs.close();
    // After the close, the command runs the replaced text again and returns the same three rows.
    ASSERT_TRUE(env->Comxxcx());
    EXPECT_EQ(rs.recordCount(), 3);
}

TEST_F(DataEnvironmentTest, RunningACommandWhoseRecordsetIsOpenFails)
{
    addPhoto(1, QStringLiteral("S001"), QStringLiteral("2026-03-01 09:00:00"), QStringLiteral("a.jpg"));
    addPhoto(2, QStringLiteral("S002"), QStringLiteral("2026-03-01 09:00:00"), QStringLiteral("b.jpg"));
    ASSERT_TRUE(env->Comphotorec(QStringLiteral("S001")));

    // The second run is refused while the first result is open. The error is recorded on the
    // command, and the open rows are left unchanged.
    EXPECT_FALSE(env->Comphotorec(QStringLiteral("S002")));
    // The command is looked up here with yet another spelling of its name.
    EXPECT_FALSE(env->Commands().item(QStringLiteral("Comphotorec"))->lastError().isEmpty());
    EXPECT_EQ(column(env->rsComphotorec(), QStringLiteral("photo_name")), QStringList{"a.jpg"});

    // Re-opening with an own statement is refused alike.
    EXPECT_FALSE(env->rsComphotorec().open(QStringLiteral("select * from photo")));

    env->rsComphotorec().close();
    // Once the recordset is closed, the command runs again with the new parameter.
    ASSERT_TRUE(env->Comphotorec(QStringLiteral("S002")));
    EXPECT_EQ(column(env->rsComphotorec(), QStringLiteral("photo_name")), QStringList{"b.jpg"});
}

TEST_F(DataEnvironmentTest, CommandsNeedTheirParameters)
{
    core::env::Command* command = env->Commands().item(QStringLiteral("Comrdjl"));
    ASSERT_NE(command, nullptr);
    // Comrdjl takes exactly one parameter. Passing none or two fails and leaves the recordset
    // closed. Passing one succeeds even for a candidate with no log rows.
    EXPECT_FALSE(command->execute());
    EXPECT_FALSE(command->execute({QStringLiteral("S1"), QStringLiteral("S2")}));
    EXPECT_FALSE(env->rsComrdjl().isOpen());
    EXPECT_TRUE(command->execute({QStringLiteral("S1")}));
}

TEST_F(DataEnvironmentTest, ConnectionCloseAndReopenKeepsTheCommandsUsable)
{
    addClass(QStringLiteral("01"), true);
    addStudent(QStringLiteral("S1"), QStringLiteral("01"));
    // Conn1 is the database the fixture uses, so closing it also closes db().
    auto& conn = env->Conn1();
    ASSERT_TRUE(env->Comxzrdcc());
    ASSERT_TRUE(env->Comxzks(QStringLiteral("01")));
    // This leaves a pending edit of Explain on the first candidate, not yet written by update().
    ASSERT_TRUE(env->rsComxzks().setValue(QStringLiteral("Explain"), QStringLiteral("note")));

    conn.close();
    EXPECT_FALSE(conn.isOpen());
    EXPECT_FALSE(db().isOpen());
    // Closing the connection closes its recordsets, writing the pending edit.
    EXPECT_FALSE(env->rsComxzrdcc().isOpen());
    EXPECT_FALSE(env->rsComxzks().isOpen());
    // While the connection is closed, both running a command and executing a statement through it
    // fail.
    EXPECT_FALSE(env->Comxzrdcc());
    EXPECT_FALSE(conn.execute(QStringLiteral("UPDATE class SET cls_name='x'")));

    QString error;
    // reopen reports its failure text through the pointer it is given.
    ASSERT_TRUE(conn.reopen(&error)) << error.toStdString();
    EXPECT_TRUE(conn.isOpen());
    ASSERT_TRUE(env->Comxzrdcc());
    EXPECT_EQ(column(env->rsComxzrdcc(), QStringLiteral("cls_no")), QStringList{"01"});
    ASSERT_TRUE(env->Comxzks(QStringLiteral("01")));
    // The pending edit was written when the connection closed, so the re-run reads it back. The
    // field name is given in lower case.
    EXPECT_EQ(env->rsComxzks().value(QStringLiteral("explain")).toString(), QStringLiteral("note"));
    // Statements run through the connection take positional parameters, just as recordset
    // statements do.
    EXPECT_TRUE(conn.execute(QStringLiteral("UPDATE class SET cls_name=? WHERE cls_no=?"),
                             {QStringLiteral("上午"), QStringLiteral("01")}));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT cls_name FROM class")).toString(), QStringLiteral("上午"));
}

TEST_F(DataEnvironmentTest, MembersAreFoundWithoutRegardToCase)
{
    // A command's name, in any case, yields its recordset. An unknown name yields null.
    EXPECT_EQ(env->member(QStringLiteral("comphotorec")), &env->rsComphotorec());
    EXPECT_EQ(env->member(QStringLiteral("COMXZKS")), &env->rsComxzks());
    EXPECT_EQ(env->member(QStringLiteral("Comnothing")), nullptr);
    EXPECT_EQ(env->Commands().count(), 6);
    EXPECT_EQ(env->rsComstucc().name(), QStringLiteral("rsComstucc"));
}

} // namespace
