/*
 * Runs DeskStore's queries against the fixture's database: the end-digit lookup, the photographed
 * count, the candidate line and the marking of started sessions. Each test fills the tables
 * through the fixture helpers and builds a store over db(). It then checks both the call's success
 * flag and what the call returned, so a failing query and an empty result are told apart.
 */
#include "desk/DeskFixture.h"
#include "desk/DeskStore.h"

using desk::DeskStore;

namespace {

class DeskStoreTest : public DeskFixture {};

TEST_F(DeskStoreTest, EndDigitsMatchLiterallyInTheEnabledSessionsOnly)
{
    for (const char* stuNo : {"2601010212", "2601010112", "260101A%7", "260101B_9", "260101C99", "260101D*"})
        addCandidate(QString::fromUtf8(stuNo), QStringLiteral("S1"));
    addCandidate(QStringLiteral("2602010555"), QStringLiteral("S2"));
    DeskStore store(db());
    const QStringList enabled{QStringLiteral("S1")};

    struct Case {
        const char* typed;
        const char* found; // "" for no candidate
    };
    // Typed text matches the end of the exam number literally, so % and _ are plain characters,
    // and letters match whatever their case. Of several matches the smallest exam number wins:
    // 2601010112 before 2601010212. Candidates of S2 are never found, since only S1 is passed.
    const Case cases[] = {
        {"12", "2601010112"}, // two end in 12: the first by exam number
        {"0212", "2601010212"},
        {"2601010112", "2601010112"},
        {"555", ""}, // only in a closed session
        {"%7", "260101A%7"},
        {"a%7", "260101A%7"}, // letters without regard to case
        {"_9", "260101B_9"},
        {"%", ""}, // no wildcard: nothing ends with "%"
        {"_99", ""},
        {"*", "260101D*"},
        {"**", ""},
        {"12601010112", ""}, // longer than any exam number
    };
    for (const Case& c : cases) {
        std::optional<desk::CandidateRow> row;
        ASSERT_TRUE(store.findByEnding(enabled, QString::fromUtf8(c.typed), &row)) << store.lastError().toStdString();
        EXPECT_EQ(row ? row->stuNo : QString(), QString::fromUtf8(c.found)) << c.typed;
    }

    std::optional<desk::CandidateRow> row;
    // An empty session list is still a successful query, only with no row.
    ASSERT_TRUE(store.findByEnding({}, QStringLiteral("12"), &row));
    EXPECT_FALSE(row) << "no enabled session matches nothing";
}

TEST_F(DeskStoreTest, CountsPhotographedCandidatesNotPhotos)
{
    Candidate twice{QStringLiteral("A1"), QStringLiteral("S1")};
    twice.photographed = true;
    addCandidate(twice);
    addPhotoRow(QStringLiteral("A1"), QStringLiteral("2026-05-01 08:00:00"), QStringLiteral("07-1.jpg"));
    addPhotoRow(QStringLiteral("A1"), QStringLiteral("2026-05-01 08:01:00"), QStringLiteral("07-2.jpg"));
    addCandidate(QStringLiteral("A2"), QStringLiteral("S1"));
    Candidate elsewhere{QStringLiteral("B1"), QStringLiteral("S2")};
    elsewhere.photographed = true;
    addCandidate(elsewhere);

    DeskStore store(db());
    // A1 has two photo rows but counts once. B1 is photographed but belongs to S2, so only S1's
    // two candidates make the total.
    const auto count = store.photoCount({QStringLiteral("S1")});
    ASSERT_TRUE(count);
    EXPECT_EQ(count->photographed, 1);
    EXPECT_EQ(count->total, 2);
}

TEST_F(DeskStoreTest, CandidateLineKeepsItsBlanksForEmptyColumns)
{
    Candidate c{QStringLiteral("A1"), QStringLiteral("S1")};
    c.subject = QVariant();
    c.room = QString();
    addCandidate(c);
    DeskStore store(db());
    std::optional<desk::CandidateRow> row;
    // The lookup by exam number ignores case: a1 finds A1.
    ASSERT_TRUE(store.student(QStringLiteral("a1"), &row));
    ASSERT_TRUE(row);
    // A null subject and an empty room leave their labels with nothing after them, and the spacing
    // between fields is unchanged.
    EXPECT_EQ(desk::candidateLine(*row), QStringLiteral("姓名：张三   性别：男   考试科目：   考场："));
}

TEST_F(DeskStoreTest, StartingSessionsKeepsAnEarlierStart)
{
    allowSeveralEnabledSessions();
    addSession(QStringLiteral("S1"), true, QStringLiteral("2026-05-01 07:30:00"));
    addSession(QStringLiteral("S2"), true, QString());
    addSession(QStringLiteral("S3"), false);
    DeskStore store(db());
    const QDateTime now(QDate(2026, 5, 2), QTime(9, 15, 0));
    // S1 already has a start and keeps it. S2's empty start becomes now, in the form yyyy-MM-dd
    // HH:mm:ss. S3, closed and not passed, is left alone.
    ASSERT_TRUE(store.markSessionsStarted({QStringLiteral("S1"), QStringLiteral("S2")}, now));
    const auto rows =
        db().query(QStringLiteral("SELECT cls_no, cls_enable, cls_start_time1 FROM class ORDER BY cls_no"));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->values[0], (QVariantList{QStringLiteral("S1"), 1, QStringLiteral("2026-05-01 07:30:00")}));
    EXPECT_EQ(rows->values[1], (QVariantList{QStringLiteral("S2"), 1, QStringLiteral("2026-05-02 09:15:00")}));
    // mid(1) skips cls_no, so S3's enable flag 0 and null start are compared.
    EXPECT_EQ(rows->values[2].mid(1), (QVariantList{0, QVariant()}));
}

} // namespace
