/*
 * Exercises the candidate verification logic against a database prepared by VerificationFixture:
 * the verdict rules, CandidateList opening sessions, reporting moves and locating candidates,
 * ListSteps stepping and settling the shared rsComxzks recordset, and VerdictStore saving
 * verdicts, notes and history. Each fixture test first adds sessions, candidates and photos, then
 * opens sessions through list(), because ListSteps and VerdictStore work on that list's current
 * row. Assertions read both the recordsets and the tables directly, so they check that what the
 * screen shows and what is stored agree, also after failed writes.
 */
#include "verification/VerificationFixture.h"

#include "verification/ListSteps.h"
#include "verification/VerdictRules.h"
#include "verification/VerdictStore.h"

#include <QSignalSpy>

using namespace verification;
using core::env::Recordset;

namespace {

// Gathers one field of every row as strings, reading by row index through valueAt; the field index
// is looked up again for each row.
QStringList column(const Recordset& rs, const QString& field)
{
    QStringList values;
    for (int row = 0; row < rs.recordCount(); ++row)
        values.append(rs.valueAt(row, rs.fieldIndex(field)).toString());
    return values;
}

} // namespace

// verdictOptions maps a loaded status to the preselected option and five enabled flags. 0, 2, 3
// and 4 preselect themselves and disable option 1; status 1 leaves only options 1 and 4 enabled;
// out-of-range values such as -1 and 5 behave like no status, with nothing chosen and all five
// enabled.
TEST(VerdictRules, OptionsFollowTheLoadedStatus)
{
    struct Case {
        std::optional<int> status;
        std::optional<int> chosen;
        std::array<bool, 5> enabled;
    };
    const std::array<bool, 5> all{true, true, true, true, true};
    const std::array<bool, 5> allButNotPhotographed{true, false, true, true, true};
    const Case cases[] = {
        {-1, std::nullopt, all},       {0, 0, allButNotPhotographed},     {1, 1, {false, true, false, false, true}},
        {2, 2, allButNotPhotographed}, {3, 3, allButNotPhotographed},     {4, 4, allButNotPhotographed},
        {5, std::nullopt, all},        {std::nullopt, std::nullopt, all},
    };
    for (const Case& c : cases) {
        // 99 stands for the nullopt case in the failure trace, as no real case uses it.
        SCOPED_TRACE(c.status ? *c.status : 99);
        const VerdictOptions options = verdictOptions(c.status);
        EXPECT_EQ(options.chosen, c.chosen);
        EXPECT_EQ(options.enabled, c.enabled);
    }
}

TEST(VerdictRules, StoredStatusAndChange)
{
    // Null, typed-null and non-numeric values all read as no status; a numeric string is
    // converted, so "3" gives 3, and -1 is kept as it is.
    EXPECT_EQ(statusValue(QVariant()), std::nullopt);
    EXPECT_EQ(statusValue(QVariant(QMetaType::fromType<int>())), std::nullopt);
    EXPECT_EQ(statusValue(QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(statusValue(-1), -1);
    EXPECT_EQ(statusValue(QStringLiteral("3")), 3);

    // A change needs a real difference: -1 against nothing counts as nothing, equal values are no
    // change, but a value against nothing is one.
    EXPECT_FALSE(verdictChanged(std::nullopt, -1)); // nothing chosen is no verdict
    EXPECT_FALSE(verdictChanged(std::nullopt, std::nullopt));
    EXPECT_FALSE(verdictChanged(4, 4));
    EXPECT_TRUE(verdictChanged(0, 4));
    EXPECT_TRUE(verdictChanged(0, std::nullopt));
    EXPECT_EQ(verdictCaption(4), QStringLiteral("未认证"));
    // A status without a caption, such as -1, yields an empty string rather than a placeholder.
    EXPECT_EQ(verdictCaption(-1), QString());
}

class CandidateListTest : public VerificationFixture {};

TEST_F(CandidateListTest, SessionsWithAndWithoutTheUnphotographed)
{
    // Forty candidates are added from A040 down to A001, and those with i divisible by 8 (8, 16,
    // 24, 32, 40) get no photo, so 35 have photos.
    addSession(QStringLiteral("01"));
    addSession(QStringLiteral("02"));
    // 40 candidates of session 01, every eighth never photographed.
    for (int i = 40; i >= 1; --i) {
        const QString stuNo = QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0'));
        addCandidate({stuNo});
        if (i % 8 != 0)
            addPhoto(stuNo, stuNo + QStringLiteral(".jpg"));
    }
    addCandidate({QStringLiteral("B001"), QStringLiteral("02")});
    addPhoto(QStringLiteral("B001"), QStringLiteral("b.jpg"));

    QString error;
    // With the flag true only photographed candidates are listed: 40 minus 5 gives 35, and the
    // list stands on its first row, A001, although A001 was added last.
    ASSERT_TRUE(list().openSessions({QStringLiteral("01")}, true, &error)) << error.toStdString();
    EXPECT_EQ(rsComxzks().recordCount(), 35);
    EXPECT_EQ(rsComxzks().absolutePosition(), 1);
    EXPECT_EQ(rsComxzks().value(QStringLiteral("stu_no")).toString(), QStringLiteral("A001"));

    // With the flag false all 40 come back, and the comparison with a sorted copy shows they are
    // ordered by stu_no, not by insertion order.
    ASSERT_TRUE(list().openSessions({QStringLiteral("01")}, false, &error)) << error.toStdString();
    EXPECT_EQ(rsComxzks().recordCount(), 40);
    const QStringList numbers = column(rsComxzks(), QStringLiteral("stu_no"));
    QStringList sorted = numbers;
    sorted.sort();
    EXPECT_EQ(numbers, sorted);

    // Several sessions: one list by exam number; every column of student.
    ASSERT_TRUE(list().openSessions({QStringLiteral("02"), QStringLiteral("01")}, true, &error));
    // Both sessions give 35 plus B001, i.e. 36, and B001 sorts after every A number, so it comes
    // last.
    EXPECT_EQ(rsComxzks().recordCount(), 36);
    EXPECT_EQ(column(rsComxzks(), QStringLiteral("stu_no")).last(), QStringLiteral("B001"));
    EXPECT_GE(rsComxzks().fieldIndex(QStringLiteral("PhotoMark")), 0);
    EXPECT_TRUE(rsComxzks().isUpdatable());

    // The box of the screen lists every session, in table order.
    exec(QStringLiteral("INSERT INTO class(cls_no, cls_enable) VALUES('00', 0)"));
    // The session added directly with cls_enable 0 still appears, and last, so allSessions neither
    // filters on cls_enable nor sorts by cls_no.
    EXPECT_EQ(list().allSessions(&error), (QStringList{"01", "02", "00"}));
}

TEST_F(CandidateListTest, EveryMoveShowsThePositionAndLoadsThatCandidatesPhotos)
{
    addSession(QStringLiteral("01"));
    for (int i = 1; i <= 25; ++i)
        addCandidate({QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0'))});
    // K03 gets two photos at different times so the order of the loaded photos can be checked.
    addPhoto(QStringLiteral("K03"), QStringLiteral("old.jpg"), 0.0, 0.0, QStringLiteral("2026-12-14 08:00:00"));
    addPhoto(QStringLiteral("K03"), QStringLiteral("new.jpg"), 15.0, 30.0, QStringLiteral("2026-12-14 08:30:00"));
    addPhoto(QStringLiteral("K01"), QStringLiteral("first.jpg"));

    QSignalSpy moved(&list(), &CandidateList::moved);
    QString error;
    ASSERT_TRUE(list().openSessions({QStringLiteral("01")}, false, &error));
    // Opening counts as one move, so the position text and K01's photos are ready without any
    // step.
    EXPECT_EQ(moved.count(), 1); // the opening is a move
    EXPECT_EQ(list().statusText(), QStringLiteral("记录：1/25"));
    EXPECT_EQ(column(env().rsComphotorec(), QStringLiteral("photo_name")), QStringList{"first.jpg"});

    ASSERT_TRUE(rsComxzks().setAbsolutePosition(3));
    EXPECT_EQ(list().statusText(), QStringLiteral("记录：3/25"));
    // K03's photos come newest first, and the photo recordset stands on the newest one.
    EXPECT_EQ(column(env().rsComphotorec(), QStringLiteral("photo_name")), (QStringList{"new.jpg", "old.jpg"}));
    EXPECT_EQ(env().rsComphotorec().value(QStringLiteral("photo_name")).toString(), QStringLiteral("new.jpg"));
    EXPECT_TRUE(list().takePhotoFailure().isEmpty());

    // Leaving the rows renews the position only; the photos stay.
    ASSERT_TRUE(rsComxzks().moveFirst());
    ASSERT_TRUE(rsComxzks().movePrevious());
    EXPECT_TRUE(rsComxzks().bof());
    // Before the first row the position text changes but the photos are not reloaded, so K01's
    // photo stays shown.
    EXPECT_NE(list().statusText(), QStringLiteral("记录：1/25"));
    EXPECT_EQ(column(env().rsComphotorec(), QStringLiteral("photo_name")), QStringList{"first.jpg"});

    // A failing photo query is kept for the screen to tell.
    exec(QStringLiteral("ALTER TABLE photo RENAME TO photo_gone"));
    ASSERT_TRUE(rsComxzks().moveLast());
    EXPECT_EQ(list().statusText(), QStringLiteral("记录：25/25"));
    EXPECT_FALSE(list().takePhotoFailure().isEmpty());
    // takePhotoFailure hands the message out once and clears it, so the second call is empty.
    EXPECT_TRUE(list().takePhotoFailure().isEmpty());
    exec(QStringLiteral("ALTER TABLE photo_gone RENAME TO photo"));

    ASSERT_TRUE(list().openSessions({QStringLiteral("99")}, true, &error));
    // A session with no candidates shows 0/0.
    EXPECT_EQ(list().statusText(), QStringLiteral("记录：0/0"));
}

TEST_F(CandidateListTest, LocateByExactNumberFirstThenByName)
{
    addSession(QStringLiteral("01"));
    addCandidate({QStringLiteral("0101"), QStringLiteral("01"), QStringLiteral("李四")});
    addCandidate({QStringLiteral("0102"), QStringLiteral("01"), QStringLiteral("O'Neil")});
    addCandidate({QStringLiteral("0103"), QStringLiteral("01"), QStringLiteral("王五")});
    addCandidate({QStringLiteral("0104"), QStringLiteral("01"), QStringLiteral("王五")});
    QString error;
    ASSERT_TRUE(list().openSessions({QStringLiteral("01")}, false, &error));
    // Row 2 is the starting point every not-found case must come back to.
    ASSERT_TRUE(rsComxzks().setAbsolutePosition(2));

    using Search = CandidateList::Search;
    struct Case {
        QString stuNo, name;
        Search expected;
        int position;
    };
    const Case cases[] = {
        {"", "", Search::NoInput, 2},       {"0104", "李四", Search::Found, 4}, // the number wins over the name
        {"", "王五", Search::Found, 3},     // the first of two, in exam-number order
        {"", "O'Neil", Search::Found, 2},   // quotes are ordinary characters
        {"010", "", Search::NotFound, 2},   // whole values only: back where it was
        {" 0101", "", Search::NotFound, 2}, // typed blanks count
        {"", "王", Search::NotFound, 2},    {"0101", "", Search::Found, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.stuNo + u'|' + c.name).toStdString());
        // locate returns an empty optional only when the search itself fails; NoInput, Found and
        // NotFound are all successful answers.
        const auto found = list().locate(c.stuNo, c.name, &error);
        ASSERT_TRUE(found) << error.toStdString();
        EXPECT_EQ(*found, c.expected);
        EXPECT_EQ(rsComxzks().absolutePosition(), c.position);
        if (c.expected == Search::NotFound) {
            // Found cases move the list, so row 2 is restored after each NotFound case to keep
            // later starting points known.
            ASSERT_TRUE(rsComxzks().setAbsolutePosition(2));
        }
    }

    // A search on a closed list is a failure with its description.
    rsComxzks().close();
    // With the recordset closed, locate fails and fills the error text.
    EXPECT_FALSE(list().locate(QStringLiteral("0101"), {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The steps of the candidate screens through a list of five candidates.
class ListStepsTest : public VerificationFixture {
protected:
    void SetUp() override
    {
        VerificationFixture::SetUp();
        addSession(QStringLiteral("01"));
        for (int i = 1; i <= 5; ++i)
            addCandidate({QStringLiteral("K%1").arg(i)});
        QString error;
        ASSERT_TRUE(list().openSessions({QStringLiteral("01")}, false, &error)) << error.toStdString();
    }

    static constexpr ListSteps::Direction Previous = ListSteps::Direction::Previous;
    static constexpr ListSteps::Direction Next = ListSteps::Direction::Next;
};

TEST_F(ListStepsTest, AStepPastAnEndIsToldAndPutsTheListBackOnTheEndRow)
{
    struct Case {
        int from;
        ListSteps::Direction direction;
        int to;
        bool pastEnd;
    };
    // From the middle row a step moves one row; from row 1 backwards or row 5 forwards it goes
    // past the end, is reported, and returns to that end row.
    const Case cases[] = {{3, Previous, 2, false}, {3, Next, 4, false}, {1, Previous, 1, true}, {5, Next, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << (c.direction == Previous ? " back" : " on"));
        ASSERT_TRUE(rsComxzks().setAbsolutePosition(c.from));
        QList<int> toldAt;
        const ListSteps::Step step =
            ListSteps(rsComxzks()).step(c.direction, [&] { toldAt.append(rsComxzks().absolutePosition()); });
        EXPECT_TRUE(step.moved);
        EXPECT_TRUE(step.ok);
        EXPECT_EQ(step.pastEnd, c.pastEnd);
        EXPECT_TRUE(step.error.isEmpty());
        EXPECT_EQ(rsComxzks().absolutePosition(), c.to);
        // Told while the list still stood past the end.
        const int past = c.direction == Previous ? Recordset::PositionBOF : Recordset::PositionEOF;
        // The callback runs only on a step past an end, and while the list still stands at BOF or
        // EOF, before it is put back.
        EXPECT_EQ(toldAt, c.pastEnd ? QList<int>{past} : QList<int>{});
    }
}

TEST_F(ListStepsTest, AFailedMoveIsReported)
{
    // A note that another program copy changed meanwhile cannot be written:
    // the list cannot leave the row.
    ASSERT_TRUE(rsComxzks().setAbsolutePosition(2));
    // The pending edit on K2 is then overwritten in the database, so the move that would write it
    // fails.
    ASSERT_TRUE(rsComxzks().setValue(QStringLiteral("Explain"), QStringLiteral("甲")));
    exec(QStringLiteral("UPDATE student SET Explain='乙' WHERE stu_no='K2'"));
    const ListSteps::Step refused = ListSteps(rsComxzks()).step(Next);
    EXPECT_FALSE(refused.moved);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.isEmpty());
    // A refused move leaves moved and ok false and the list on the same row.
    EXPECT_EQ(rsComxzks().absolutePosition(), 2);
    // Discards the pending edit so it cannot block later moves.
    rsComxzks().cancelUpdate();

    // The list closed while the operator was told: it cannot be put back.
    ASSERT_TRUE(rsComxzks().setAbsolutePosition(1));
    // The callback closes the list while it stands before the first row, so returning it to row 1
    // cannot succeed even though the move itself happened.
    const ListSteps::Step unsettled = ListSteps(rsComxzks()).step(Previous, [&] { rsComxzks().close(); });
    EXPECT_TRUE(unsettled.moved);
    EXPECT_TRUE(unsettled.pastEnd);
    EXPECT_FALSE(unsettled.ok);
    EXPECT_FALSE(unsettled.error.isEmpty());
}

TEST_F(ListStepsTest, SettlingPutsAListOutsideItsRowsOnTheNearestRow)
{
    QString error;
    ASSERT_TRUE(rsComxzks().moveFirst());
    ASSERT_TRUE(rsComxzks().movePrevious());
    // settle brings a list standing at BOF onto row 1 and reports OnRow.
    EXPECT_EQ(ListSteps(rsComxzks()).settle(&error), ListSteps::Standing::OnRow);
    EXPECT_EQ(rsComxzks().absolutePosition(), 1);

    ASSERT_TRUE(rsComxzks().moveLast());
    ASSERT_TRUE(rsComxzks().moveNext());
    EXPECT_EQ(ListSteps(rsComxzks()).settle(&error), ListSteps::Standing::OnRow);
    // From EOF settle goes to the last row, 5.
    EXPECT_EQ(rsComxzks().absolutePosition(), 5);

    ASSERT_TRUE(list().openSessions({QStringLiteral("99")}, false, &error));
    // An empty list is reported as Empty, which is not an error, so the error text stays empty.
    EXPECT_EQ(ListSteps(rsComxzks()).settle(&error), ListSteps::Standing::Empty);
    EXPECT_TRUE(error.isEmpty());
}

class VerdictStoreTest : public VerificationFixture {
protected:
    void SetUp() override
    {
        VerificationFixture::SetUp();
        addSession(QStringLiteral("01"));
        // Candidate 0101 starts with status 4 and has a photo, so it is listed with the
        // photographed-only flag.
        addCandidate({QStringLiteral("0101"), QStringLiteral("01"), QStringLiteral("李四"), 4});
        addPhoto(QStringLiteral("0101"), QStringLiteral("a.jpg"));
        QString error;
        ASSERT_TRUE(list().openSessions({QStringLiteral("01")}, true, &error)) << error.toStdString();
        // Stamp constants are read from the test settings and dereferenced, so the settings must
        // supply them.
        constants = *core::StampConstants::fromSettings(context->settings);
    }

    // Every change is made by the same user at a fixed moment, so logged rows and history can be
    // compared with exact strings.
    VerdictChange change(int verdict, std::optional<int> last) const
    {
        return {verdict, last, QStringLiteral("u07"), QStringLiteral("审核员甲"),
                QDateTime(QDate(2026, 12, 14), QTime(10, 5, 6))};
    }

    // Reads status and user straight from the table, bypassing the recordset; an empty list means
    // the query failed or found no row.
    QVariantList studentRow()
    {
        const auto rows =
            db().query(QStringLiteral("SELECT stu_status, user_no, user_name FROM student WHERE stu_no='0101'"));
        return rows && !rows->isEmpty() ? rows->values.first() : QVariantList{};
    }

    core::StampConstants constants;
};

TEST_F(VerdictStoreTest, ChangeUpdatesTheCandidateAndLogsAStampedRow)
{
    // With fixed ticks the tick value is known, and it appears as the sixth logged column.
    core::FixedTickSource ticks(123456789);
    VerdictStore store(list(), ticks);
    QString error;
    ASSERT_TRUE(store.save(change(0, 4), constants, &error)) << error.toStdString();

    // The save writes status and user into the student table, updates the recordset's row and
    // leaves it out of edit mode.
    EXPECT_EQ(studentRow(), (QVariantList{0, "u07", "审核员甲"}));
    EXPECT_EQ(rsComxzks().value(QStringLiteral("stu_status")).toInt(), 0);
    EXPECT_FALSE(rsComxzks().isEditing());

    const core::db::Rows rows = logRows(QStringLiteral("0101"));
    ASSERT_EQ(rows.size(), 1);
    // The first six log columns are new status, last status, user number, user name, time and
    // ticks, all compared as strings.
    EXPECT_EQ(rows.values[0].mid(0, 6),
              (QVariantList{"0", "4", "u07", "审核员甲", "2026-12-14 10:05:06", "123456789"}));
    EXPECT_TRUE(stampIntact(QStringLiteral("0101"), rows, 0));

    // A status the candidate never had is logged as Null.
    ASSERT_TRUE(store.save(change(3, std::nullopt), constants, &error)) << error.toStdString();
    // A nullopt last status is stored as Null in stu_laststatus of the second log row.
    EXPECT_TRUE(logRows(QStringLiteral("0101")).value(1, QStringLiteral("stu_laststatus")).isNull());
}

TEST_F(VerdictStoreTest, AFailedWriteLeavesBothTheCandidateAndTheLogAsTheyWere)
{
    struct Case {
        const char* name;
        const char* trigger;
    };
    const Case cases[] = {
        {"log insert", "CREATE TRIGGER refuse BEFORE INSERT ON status BEGIN SELECT RAISE(ABORT, 'refused'); END"},
        {"candidate update",
         "CREATE TRIGGER refuse BEFORE UPDATE OF stu_status ON student BEGIN SELECT RAISE(ABORT, 'refused'); END"},
    };
    // The commit itself fails on a deferred foreign key that the log row breaks.
    exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    // The foreign key is deferred, so the broken reference only fails when the transaction
    // commits.
    exec(QStringLiteral("CREATE TABLE guard(ref TEXT REFERENCES nowhere(id) DEFERRABLE INITIALLY DEFERRED)"));
    exec(QStringLiteral("CREATE TABLE nowhere(id TEXT PRIMARY KEY)"));
    const Case atCommit{"commit",
                        "CREATE TRIGGER refuse AFTER INSERT ON status BEGIN INSERT INTO guard VALUES('拒绝写入'); END"};

    // Built without a tick source argument, unlike the test above.
    VerdictStore store(list());
    for (const Case& c : {cases[0], cases[1], atCommit}) {
        SCOPED_TRACE(c.name);
        // Each case installs a trigger named refuse, which is dropped at the end so the next case
        // can create it again.
        exec(QString::fromUtf8(c.trigger));
        QString error;
        EXPECT_FALSE(store.save(change(2, 4), constants, &error));
        EXPECT_FALSE(error.isEmpty());
        // Whether the failure is at the log insert, the candidate update or the commit, the
        // student row keeps status 4 and null user fields, the recordset is unchanged and not
        // editing, and no log row remains: the save is undone as a whole.
        EXPECT_EQ(studentRow(), (QVariantList{4, QVariant(), QVariant()}));
        EXPECT_EQ(rsComxzks().value(QStringLiteral("stu_status")).toInt(), 4);
        EXPECT_TRUE(rsComxzks().value(QStringLiteral("user_name")).isNull());
        EXPECT_FALSE(rsComxzks().isEditing());
        EXPECT_EQ(logRows(QStringLiteral("0101")).size(), 0);
        exec(QStringLiteral("DROP TRIGGER refuse"));
    }
    // The list works on: the next save goes through.
    QString error;
    // After the triggers are gone the same store saves without any reset.
    EXPECT_TRUE(store.save(change(2, 4), constants, &error)) << error.toStdString();
}

TEST_F(VerdictStoreTest, AConflictShowsTheStoredRowAndTheNextSaveGoesThrough)
{
    // Another program copy gives the candidate a verdict after the list was read.
    exec(QStringLiteral("UPDATE student SET stu_status=1, user_name='审核员乙' WHERE stu_no='0101'"));
    VerdictStore store(list());
    QString error;
    // The last status passed is 4 but the stored one is now 1, so the save is refused with an
    // error and nothing is logged.
    EXPECT_FALSE(store.save(change(2, 4), constants, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(logRows(QStringLiteral("0101")).size(), 0);
    // The list shows what is stored, not the verdict it read before.
    EXPECT_EQ(rsComxzks().value(QStringLiteral("stu_status")).toInt(), 1);
    EXPECT_EQ(rsComxzks().value(QStringLiteral("user_name")).toString(), QStringLiteral("审核员乙"));
    EXPECT_EQ(rsComxzks().value(QStringLiteral("stu_no")).toString(), QStringLiteral("0101"));

    // With the stored status 1 given as last status the save succeeds.
    ASSERT_TRUE(store.save(change(2, 1), constants, &error)) << error.toStdString();
    EXPECT_EQ(studentRow(), (QVariantList{2, "u07", "审核员甲"}));
    EXPECT_EQ(logRows(QStringLiteral("0101")).size(), 1);
}

TEST_F(VerdictStoreTest, NoteIsWrittenOnlyWhenChanged)
{
    exec(QStringLiteral("CREATE TABLE writes(n)"));
    // The trigger counts every update of student, so a skipped write is visible as zero rows in
    // writes.
    exec(QStringLiteral("CREATE TRIGGER counted AFTER UPDATE ON student BEGIN INSERT INTO writes VALUES(1); END"));
    VerdictStore store(list());
    QString error;
    // An empty note on a candidate without a note causes no update at all.
    ASSERT_TRUE(store.saveNote(QString(), &error)) << error.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM writes")).toInt(), 0);
    ASSERT_TRUE(store.saveNote(QStringLiteral("戴眼镜"), &error)) << error.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT Explain FROM student WHERE stu_no='0101'")).toString(),
              QStringLiteral("戴眼镜"));
    // A changed note is written with exactly one update.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM writes")).toInt(), 1);
}

TEST_F(VerdictStoreTest, HistoryTellsEachChangeWithItsLabels)
{
    VerdictStore store(list());
    QString error;
    // Two saves give two log rows: 4 to 0 and then 0 to 3.
    ASSERT_TRUE(store.save(change(0, 4), constants, &error)) << error.toStdString();
    ASSERT_TRUE(store.save(change(3, 0), constants, &error)) << error.toStdString();

    ASSERT_TRUE(openVerdictHistory(env(), QStringLiteral("0101"), &error)) << error.toStdString();
    const Recordset& history = env().rsComrdjl();
    ASSERT_EQ(history.recordCount(), 2);
    // Rows come oldest first; the first row's previous-status label is empty although its last
    // status was 4, and the second shows the caption for 0.
    EXPECT_EQ(column(history, QStringLiteral("上次结果")), (QStringList{"", "正常"}));
    EXPECT_EQ(column(history, QStringLiteral("结果")), (QStringList{"正常", "疑似"}));
    EXPECT_EQ(column(history, QStringLiteral("users_no")), (QStringList{"u07", "u07"}));
    EXPECT_EQ(column(history, QStringLiteral("sta_modi_time")),
              (QStringList{"2026-12-14 10:05:06", "2026-12-14 10:05:06"}));

    // Opening again runs it afresh, also while it is open.
    ASSERT_TRUE(openVerdictHistory(env(), QStringLiteral("0199"), &error));
    EXPECT_EQ(env().rsComrdjl().recordCount(), 0);
}
