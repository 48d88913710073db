/*
 * Checks Recordset's cursor and edit rules on the candidate recordset. It covers moves and their
 * BOF and EOF states, and what a closed or empty recordset allows. It checks that update writes
 * one row by its key and refuses a row changed in the table since it was read, and that leaving an
 * edited row writes it. It also checks that a recordset stays updatable or read-only whatever
 * statement opens it. The fixture adds S1 to S3 in session 01 and T1 in session 02, so the opened
 * list holds S1, S2, S3 and T1.
 */
#include "core/environment/environment_fixture.h"

#include <functional>

using core::env::Recordset;

namespace {

class RecordsetTest : public EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        for (const char* stuNo : {"S1", "S2", "S3"})
            addStudent(QString::fromLatin1(stuNo), QStringLiteral("01"));
        addStudent(QStringLiteral("T1"), QStringLiteral("02"));
    }

    // The candidate list as the session choice opens it: every column.
    Recordset& openCandidates()
    {
        Recordset& rs = env->rsComxzks();
        // Both sessions are included, ordered by stu_no, which gives the four-row list the move
        // tests count on.
        EXPECT_TRUE(rs.open(QStringLiteral("select * from student where cls_no in (?,?) order by stu_no"),
                            {QStringLiteral("01"), QStringLiteral("02")}))
            << rs.lastError().toStdString();
        return rs;
    }

    static QVariantList studentRow(const QString& stuNo)
    {
        auto rows = db().query(QStringLiteral("SELECT * FROM student WHERE stu_no=?"), {stuNo});
        // Returns an empty list when the row is missing or not unique, so a later comparison fails
        // instead of reading a bad row.
        return rows && rows->size() == 1 ? rows->values.first() : QVariantList{};
    }
};

TEST_F(RecordsetTest, MovesWalkTheRowsAndStopAtBothEnds)
{
    Recordset& rs = openCandidates();
    struct Step {
        const char* what;
        std::function<bool(Recordset&)> move;
        bool succeeds;
        int position;
        bool bof;
        bool eof;
    };
    const QList<Step> steps = {
        {"opened", [](Recordset&) { return true; }, true, 1, false, false},
        {"previous from the first", &Recordset::movePrevious, true, Recordset::PositionBOF, true, false},
        {"previous at BOF", &Recordset::movePrevious, false, Recordset::PositionBOF, true, false},
        {"next from BOF", &Recordset::moveNext, true, 1, false, false},
        {"last", &Recordset::moveLast, true, 4, false, false},
        {"next from the last", &Recordset::moveNext, true, Recordset::PositionEOF, false, true},
        {"next at EOF", &Recordset::moveNext, false, Recordset::PositionEOF, false, true},
        {"previous from EOF", &Recordset::movePrevious, true, 4, false, false},
        {"first", &Recordset::moveFirst, true, 1, false, false},
        {"position 3", [](Recordset& r) { return r.setAbsolutePosition(3); }, true, 3, false, false},
        {"position 5", [](Recordset& r) { return r.setAbsolutePosition(5); }, false, 3, false, false},
        {"find lower case", [](Recordset& r) { return r.find(QStringLiteral("STU_NO"), QStringLiteral("t1")); }, true,
         4, false, false},
        {"find none", [](Recordset& r) { return r.find(QStringLiteral("stu_no"), QStringLiteral("X9")); }, false,
         Recordset::PositionEOF, false, true},
        {"find a number", [](Recordset& r) { return r.find(QStringLiteral("stu_status"), 1); }, true, 1, false, false},
    };
    // All steps run on one recordset, each starting where the last one stopped. A move past either
    // end succeeds once, landing on BOF or EOF, and fails the second time. Position 5 is beyond
    // the four rows, so it fails and the position stays at 3. A failed find lands on EOF.
    // Searching for stu_status 1 from EOF lands on row 1, since every row has status 1.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.move(rs), step.succeeds);
        EXPECT_EQ(rs.absolutePosition(), step.position);
        EXPECT_EQ(rs.bof(), step.bof);
        EXPECT_EQ(rs.eof(), step.eof);
        EXPECT_EQ(rs.recordCount(), 4);
    }
    ASSERT_TRUE(rs.find(QStringLiteral("stu_no"), QStringLiteral("S2")));
    EXPECT_EQ(rs.value(QStringLiteral("Stu_No")).toString(), QStringLiteral("S2"));
    EXPECT_FALSE(rs.value(QStringLiteral("no_such_column")).isValid());
    // With the cursor on S2, reading or finding an unknown column fails, and the failed find does
    // not move the cursor.
    EXPECT_FALSE(rs.find(QStringLiteral("no_such_column"), 1));
    EXPECT_EQ(rs.absolutePosition(), 2);
}

TEST_F(RecordsetTest, EmptyAndClosedRecordsetsHaveNoCurrentRow)
{
    // Before any open, moves fail and set an error message.
    Recordset& rs = env->rsComxzks();
    EXPECT_FALSE(rs.isOpen());
    EXPECT_FALSE(rs.moveFirst());
    EXPECT_FALSE(rs.lastError().isEmpty());

    // An unknown session gives an open but empty recordset at BOF and EOF with an unknown
    // position. No move, edit or read succeeds on it.
    ASSERT_TRUE(env->Comxzks(QStringLiteral("no session")));
    EXPECT_TRUE(rs.bof() && rs.eof());
    EXPECT_EQ(rs.absolutePosition(), Recordset::PositionUnknown);
    EXPECT_FALSE(rs.moveFirst());
    EXPECT_FALSE(rs.moveNext());
    EXPECT_FALSE(rs.setValue(QStringLiteral("Explain"), QStringLiteral("x")));
    EXPECT_FALSE(rs.value(QStringLiteral("stu_no")).isValid());
}

TEST_F(RecordsetTest, UpdateWritesOnlyItsOwnRowByKey)
{
    // The other rows are read before the edit so they can be compared in full afterwards.
    const QVariantList s1 = studentRow(QStringLiteral("S1"));
    const QVariantList s3 = studentRow(QStringLiteral("S3"));
    const QVariantList t1 = studentRow(QStringLiteral("T1"));

    Recordset& rs = openCandidates();
    ASSERT_TRUE(rs.find(QStringLiteral("stu_no"), QStringLiteral("S2")));
    ASSERT_TRUE(rs.setValue(QStringLiteral("stu_status"), 0));
    // setValue also matches field names without regard to case.
    ASSERT_TRUE(rs.setValue(QStringLiteral("USER_NAME"), QStringLiteral("张三")));
    ASSERT_TRUE(rs.setValue(QStringLiteral("Explain"), QStringLiteral("本人")));
    // The edited value can be read back before it is written.
    EXPECT_EQ(rs.value(QStringLiteral("user_name")).toString(), QStringLiteral("张三"));
    // update() ends the edit and keeps the position at row 2.
    ASSERT_TRUE(rs.update()) << rs.lastError().toStdString();
    EXPECT_FALSE(rs.isEditing());

    auto s2 = db().query(QStringLiteral("SELECT stu_status, user_name, Explain FROM student WHERE stu_no='S2'"));
    ASSERT_TRUE(s2 && s2->size() == 1);
    EXPECT_EQ(s2->values.first(), (QVariantList{0, QStringLiteral("张三"), QStringLiteral("本人")}));
    EXPECT_EQ(studentRow(QStringLiteral("S1")), s1);
    EXPECT_EQ(studentRow(QStringLiteral("S3")), s3);
    EXPECT_EQ(studentRow(QStringLiteral("T1")), t1);
    EXPECT_EQ(rs.absolutePosition(), 2);
}

TEST_F(RecordsetTest, LeavingAnEditedRowWritesIt)
{
    Recordset& rs = openCandidates();
    // This edits row 1 without calling update().
    ASSERT_TRUE(rs.setValue(QStringLiteral("Explain"), QStringLiteral("first note")));
    ASSERT_TRUE(rs.moveNext());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Explain FROM student WHERE stu_no='S1'")).toString(),
              QStringLiteral("first note"));

    // A cancelled edit is not written.
    ASSERT_TRUE(rs.setValue(QStringLiteral("Explain"), QStringLiteral("dropped")));
    // cancelUpdate drops the pending value, so the following move writes nothing.
    rs.cancelUpdate();
    ASSERT_TRUE(rs.moveNext());
    // S2 still holds the empty Explain set by the fixture.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Explain FROM student WHERE stu_no='S2'")).toString(), QString());
}

TEST_F(RecordsetTest, RowChangedSinceReadingIsNotOverwritten)
{
    Recordset& rs = openCandidates();
    // The table row changes behind the recordset, so it no longer matches the stu_status read at
    // open.
    ASSERT_TRUE(db().exec(QStringLiteral("UPDATE student SET stu_status=2 WHERE stu_no='S1'")));
    ASSERT_TRUE(rs.setValue(QStringLiteral("stu_status"), 0));
    // update() refuses the write. The edit stays pending and the table keeps the value 2.
    EXPECT_FALSE(rs.update());
    EXPECT_FALSE(rs.lastError().isEmpty());
    EXPECT_TRUE(rs.isEditing());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT stu_status FROM student WHERE stu_no='S1'")).toInt(), 2);
    // The move that would write it is refused too, until the edit is dropped.
    EXPECT_FALSE(rs.moveNext());
    EXPECT_EQ(rs.absolutePosition(), 1);
    rs.cancelUpdate();
    EXPECT_TRUE(rs.moveNext());

    // Another column changed meanwhile does not stand in the way.
    ASSERT_TRUE(db().exec(QStringLiteral("UPDATE student SET stu_sex='女' WHERE stu_no='S2'")));
    ASSERT_TRUE(rs.setValue(QStringLiteral("stu_status"), 3));
    EXPECT_TRUE(rs.update()) << rs.lastError().toStdString();
}

TEST_F(RecordsetTest, ReopeningKeepsTheCursorSettings)
{
    // The candidate list stays updatable, the session list read-only,
    // whatever statement they are opened with.
    Recordset& candidates = openCandidates();
    candidates.close();
    // Reopened with a different statement, the candidate recordset can still be edited and
    // updated.
    ASSERT_TRUE(candidates.open(QStringLiteral("select * from student where cls_no=? order by stu_no"),
                                {QStringLiteral("02")}));
    ASSERT_TRUE(candidates.setValue(QStringLiteral("stu_name"), QStringLiteral("李四")));
    EXPECT_TRUE(candidates.update());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT stu_name FROM student WHERE stu_no='T1'")).toString(),
              QStringLiteral("李四"));

    addClass(QStringLiteral("01"), false);
    Recordset& sessions = env->rsComxzrdcc();
    // The session recordset opens on the environment's Conn1 and stays read-only. setValue fails,
    // and the table keeps the name addClass built.
    ASSERT_TRUE(sessions.open(QStringLiteral("select * from class")));
    EXPECT_EQ(&sessions.activeConnection(), &env->Conn1());
    EXPECT_EQ(sessions.recordCount(), 1);
    EXPECT_FALSE(sessions.setValue(QStringLiteral("cls_name"), QStringLiteral("x")));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT cls_name FROM class")).toString(), QStringLiteral("第01场"));
}

TEST_F(RecordsetTest, FailedOpenLeavesTheRecordsetClosed)
{
    Recordset& rs = env->rsComxxcx();
    // A failed open leaves the recordset closed with an error, and it can still be opened
    // afterwards.
    EXPECT_FALSE(rs.open(QStringLiteral("select * from no_such_table")));
    EXPECT_FALSE(rs.isOpen());
    EXPECT_FALSE(rs.lastError().isEmpty());
    EXPECT_TRUE(rs.open(QStringLiteral("select stu_no from student")));
}

} // namespace
