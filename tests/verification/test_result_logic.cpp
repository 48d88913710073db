/*
 * Checks the rules behind the verification results and the queries built on them: parsing of
 * filter texts, fitting the registration photo into its box, splitting printed reports into pages,
 * the result and audit commands, the two statistics tables and the printed lists. The
 * ResultQueriesTest fixture seeds candidates, photos and status-log rows with plain SQL. It runs a
 * statement through runResultCommand and reads the rows back from the ResultList attached to the
 * environment. Several expectations depend on insertion order, because the latest photo is the one
 * with the highest photo_id.
 */
#include "verification/VerificationFixture.h"

#include "verification/PhotoStretch.h"
#include "verification/PrintedReports.h"
#include "verification/ResultList.h"
#include "verification/ResultQueries.h"
#include "verification/Statistics.h"

using namespace verification;

namespace {

// One input text for similarityBound and the bound it should yield; nullopt marks a text the
// parser must refuse.
struct BoundCase {
    const char* text;
    std::optional<int> bound;
};

} // namespace

TEST(ResultRules, FilterTextsAsTyped)
{
    // Only plain decimal whole numbers from 0 to 100 pass, with surrounding blanks trimmed. A
    // sign, a fraction, an exponent, a leading zero or the empty text all give nullopt, so "0100"
    // fails although its value is 100.
    const BoundCase bounds[] = {{"0", 0},
                                {"100", 100},
                                {" 50 ", 50},
                                {"101", std::nullopt},
                                {"-1", std::nullopt},
                                {"50.5", std::nullopt},
                                {"", std::nullopt},
                                {"abc", std::nullopt},
                                {"1e2", std::nullopt},
                                {"+5", std::nullopt},
                                {"0100", std::nullopt}};
    // The streamed text names the failing case, since a bare comparison of optionals would not say
    // which row broke.
    for (const BoundCase& c : bounds)
        EXPECT_EQ(similarityBound(QString::fromUtf8(c.text)), c.bound) << c.text;

    // Each item selects its status; the empty item and a half-erased text
    // select none.
    const QList<std::pair<QString, std::optional<int>>> items = {
        {QString(), std::nullopt},          {QStringLiteral("正常"), 0},
        {QStringLiteral("未摄像"), 1},      {QStringLiteral("替考"), 2},
        {QStringLiteral("疑似"), 3},        {QStringLiteral("未认证"), 4},
        {QStringLiteral("照片被替换"), -1}, {QStringLiteral("照片被"), std::nullopt}};
    // Matching is on the whole item text: "照片被" is a prefix of "照片被替换" yet maps to nothing, so a
    // status comes only from an exact item.
    for (const auto& [item, status] : items)
        EXPECT_EQ(resultStatusOf(item), status) << item.toStdString();

    // presetStatus maps preset 1, 2 and 3 to status codes 0, 3 and 2; numbers outside that range
    // have no preset.
    EXPECT_EQ(presetStatus(1), 0);
    EXPECT_EQ(presetStatus(2), 3);
    EXPECT_EQ(presetStatus(3), 2);
    EXPECT_EQ(presetStatus(0), std::nullopt);
    EXPECT_EQ(presetStatus(4), std::nullopt);

    // The empty text means no restriction (Any). A text that is neither arrow, such as a plain
    // verdict, gives None, which lists no rows in the audit test below.
    EXPECT_EQ(changeKindOf(QString()), ChangeKind::Any);
    EXPECT_EQ(changeKindOf(QStringLiteral("正常—>替考/疑似")), ChangeKind::NormalToFlagged);
    EXPECT_EQ(changeKindOf(QStringLiteral("替考/疑似—>正常")), ChangeKind::FlaggedToNormal);
    EXPECT_EQ(changeKindOf(QStringLiteral("正常")), ChangeKind::None);
}

TEST(ResultRules, RegistrationPhotoStretchesToTouchItsBox)
{
    // Each picture keeps its aspect ratio and is scaled until one side touches the box. Example:
    // 1500×1800 has a height/width ratio of 1.2, flatter than the box's 3600/2610 ≈ 1.38, so the
    // width becomes 2610 and the height 2610×1.2 = 3132.
    const QSizeF box(2610, 3600);
    struct Case {
        QSizeF picture;
        std::optional<QSizeF> shown;
    };
    const Case cases[] = {
        {{1500, 1800}, QSizeF(2610, 3132)}, // smaller: enlarged
        {{6000, 7200}, QSizeF(2610, 3132)}, // larger, same shape: reduced to the same size
        {{2250, 4500}, QSizeF(1800, 3600)}, // relatively taller: touches top and bottom
        {{2610, 3600}, QSizeF(2610, 3600)}, // the box's own shape
        {{0, 3600}, std::nullopt},          // no area: nothing to show
        {{2610, 0}, std::nullopt},
    };
    // For 2250×4500 the ratio is 2, taller than the box, so the height is pinned at 3600 and the
    // width becomes 3600/2 = 1800.
    for (const Case& c : cases)
        EXPECT_EQ(stretchToBox(c.picture, box), c.shown) << c.picture.width() << "x" << c.picture.height();
    // A box without width shows nothing, just like a picture without area.
    EXPECT_EQ(stretchToBox({1500, 1800}, {0, 3600}), std::nullopt);
}

TEST(ResultRules, PagesFollowTheFixedGeometry)
{
    // first is how many detail lines fit on page one, which also carries the report header; other
    // is the count for later pages, which carry only the page header. The assertions keep the test
    // meaningful if ReportGeometry changes.
    const ReportGeometry g;
    const int first = (g.bodyHeight() - g.reportHeader - g.pageHeader) / g.detail;
    const int other = (g.bodyHeight() - g.pageHeader) / g.detail;
    ASSERT_GT(first, 10);
    ASSERT_GT(other, first);

    // An empty list still prints its headers and its total.
    EXPECT_EQ(paginate(0, true), (QList<ReportPage>{{0, 0, true, true}}));
    // As the expectations use them, the four fields are first row index, row count, whether the
    // report header prints, and whether the total prints. Exactly first rows fit on one page, and
    // one row more needs a second page.
    EXPECT_EQ(paginate(first, false), (QList<ReportPage>{{0, first, true, false}}));
    EXPECT_EQ(paginate(first + 1, false).size(), 2);
    // The total goes where the lines end, on a page of its own when the last
    // page is full.
    const QList<ReportPage> full = paginate(first + other, true);
    ASSERT_EQ(full.size(), 3);
    EXPECT_EQ(full[1], (ReportPage{first, other, false, false}));
    EXPECT_EQ(full[2], (ReportPage{first + other, 0, false, true}));
    // Five rows more put those five and the total on the third page, so the count stays at three.
    const QList<ReportPage> three = paginate(first + other + 5, true);
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[2], (ReportPage{first + other, 5, false, true}));
}

// ---------------------------------------------------------------------------

class ResultQueriesTest : public VerificationFixture {
protected:
    // Every query in a test shares this one ResultList, so each listed() call replaces the rows
    // the previous one produced.
    ResultList& results() { return ResultList::of(env()); }

    // The name has a default so most rows vary only in number, session and status. The status is a
    // QVariant so that a null status can be stored.
    void addWithStatus(const QString& stuNo, const QString& clsNo, const QVariant& status,
                       const QString& name = QStringLiteral("张三"))
    {
        addCandidate({stuNo, clsNo, name, status});
    }

    // A photo record with its similarity.
    void addScoredPhoto(const QString& stuNo, const QVariant& similarity)
    {
        // The score is written by a second statement keyed by the new photo_id, so a test can give
        // a photo no score by passing a null QVariant.
        const qint64 id = addPhoto(stuNo, stuNo + QStringLiteral(".jpg"));
        exec(QStringLiteral("UPDATE photo SET Similarity=? WHERE photo_id=?"), {similarity, id});
    }

    // The exam numbers the last run of the result command lists, in order.
    QStringList listed(const BoundQuery& statement)
    {
        QString error;
        // A failing command is reported through EXPECT, not ASSERT, so the test goes on; the error
        // text appears in the failure message.
        EXPECT_TRUE(runResultCommand(env(), statement, &error)) << error.toStdString();
        QStringList numbers;
        // Every statement run through this helper must return a stu_no column, because the field
        // index is looked up by that name.
        core::env::Recordset& rows = results().rows();
        for (int row = 0; row < rows.recordCount(); ++row)
            numbers << rows.valueAt(row, rows.fieldIndex(QStringLiteral("stu_no"))).toString();
        return numbers;
    }

    QString column(int row, const QString& name)
    {
        core::env::Recordset& rows = results().rows();
        return rows.valueAt(row, rows.fieldIndex(name)).toString();
    }

    // Writes one status-log row as the audit query reads it: previous and new verdict as text, a
    // fixed user, and the change time.
    void logChange(const QString& stuNo, const QString& last, const QString& next, const QString& time)
    {
        exec(
            QStringLiteral("INSERT INTO status(stu_no, stu_status, stu_laststatus, users_no, user_name, sta_modi_time) "
                           "VALUES(?,?,?,'u07','审核员甲',?)"),
            {stuNo, next, last, time});
    }
};

TEST_F(ResultQueriesTest, ResultListFiltersAndOrders)
{
    // Rows go in out of order, so the expected order must come from the statement's sorting. The
    // names containing "_", a quote and "x" probe whether the keyword match is literal.
    addWithStatus(QStringLiteral("B02"), QStringLiteral("02"), 0);
    addWithStatus(QStringLiteral("A02"), QStringLiteral("01"), 3, QStringLiteral("李_四"));
    addWithStatus(QStringLiteral("A01"), QStringLiteral("01"), 4, QStringLiteral("O'Neil"));
    addWithStatus(QStringLiteral("A03"), QStringLiteral("01"), QVariant(), QStringLiteral("李x四"));
    addWithStatus(QStringLiteral("A04"), QStringLiteral("01"), -1);
    addWithStatus(QStringLiteral("A05"), QStringLiteral("01"), 1);
    // A02: an older photo scored 90, the latest 40. A01: one photo at 50.
    addScoredPhoto(QStringLiteral("A02"), 90);
    addScoredPhoto(QStringLiteral("A02"), 40);
    addScoredPhoto(QStringLiteral("A01"), 50);
    addScoredPhoto(QStringLiteral("B02"), QVariant()); // a photo without a score

    // Every candidate by session and exam number; without a photo (or a
    // score) the similarity is 0.
    EXPECT_EQ(listed(resultStatement({})), (QStringList{"A01", "A02", "A03", "A04", "A05", "B02"}));
    // Similarity1 is the latest photo's score, so A02 shows 40 although its older photo scored 90.
    // A null status and status 4 both read 未认证.
    const QStringList similarity = {"50", "40", "0", "0", "0", "0"};
    const QStringList texts = {"未认证", "疑似", "未认证", "照片被替换", "未摄像", "正常"};
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(column(row, QStringLiteral("Similarity1")), similarity[row]) << row;
        EXPECT_EQ(column(row, QStringLiteral("结果")), texts[row]) << row;
    }

    struct Case {
        const char* what;
        ResultFilter filter;
        QStringList numbers;
    };
    // ResultFilter reads {session, status, keyword, lower, upper}, and an empty optional leaves
    // that filter off. The bounds apply to the latest score, with a missing score counted as 0,
    // which is why 50–100 drops everyone without a photo. "b0" finding B02 shows the keyword match
    // ignores case here, and "O'N" finding O'Neil shows names are searched too.
    const Case cases[] = {
        {"50 to 100 excludes the unphotographed", {{}, {}, {}, 50, 100}, {"A01"}},
        {"the latest photo counts, not the best", {{}, {}, {}, 41, 100}, {"A01"}},
        {"down to the latest score", {{}, {}, {}, 40, 40}, {"A02"}},
        {"lower above upper", {{}, {}, {}, 60, 50}, {}},
        {"session", {QStringLiteral("02"), {}, {}, 0, 100}, {"B02"}},
        {"status not verified", {{}, 4, {}, 0, 100}, {"A01"}},
        {"status not photographed", {{}, 1, {}, 0, 100}, {"A05"}},
        {"status replaced photo", {{}, -1, {}, 0, 100}, {"A04"}},
        {"keyword in the exam number", {{}, {}, QStringLiteral("b0"), 0, 100}, {"B02"}},
        {"underscore is literal", {{}, {}, QStringLiteral("_"), 0, 100}, {"A02"}},
        {"percent is literal", {{}, {}, QStringLiteral("%"), 0, 100}, {}},
        {"quote is literal", {{}, {}, QStringLiteral("O'N"), 0, 100}, {"A01"}},
        {"all filters together", {QStringLiteral("01"), 3, QStringLiteral("李"), 0, 50}, {"A02"}},
    };
    // Each run goes through the same ResultList; a failing case prints its description next to the
    // numbers listed.
    for (const Case& c : cases)
        EXPECT_EQ(listed(resultStatement(c.filter)), c.numbers) << c.what;
}

TEST_F(ResultQueriesTest, TheLatestPhotoIsTheHighestPhotoIdWhateverItsTime)
{
    struct Photo {
        const char* time;
        QVariant similarity;
    };
    struct Case {
        const char* stuNo;
        QList<Photo> photos; // in the order they are stored
        const char* similarity;
    };
    // Times are set against insertion order: C5's older id has the later time, and C4's times tie,
    // so only photo_id can decide which score is latest. C6's latest photo has no score and gives
    // 0, even though an earlier photo scored 90.
    const Case cases[] = {
        {"C1", {}, "0"},
        {"C2", {{"2026-12-14 09:00:00", 55}}, "55"},
        {"C3", {{"2026-12-14 09:00:00", 80}, {"2026-12-14 09:05:00", 30}, {"2026-12-14 09:07:00", 65}}, "65"},
        {"C4", {{"2026-12-14 09:00:00", 70}, {"2026-12-14 09:00:00", 20}, {"2026-12-14 09:00:00", 45}}, "45"},
        {"C5", {{"2026-12-14 09:05:00", 60}, {"2026-12-14 09:00:00", 25}}, "25"},
        {"C6", {{"2026-12-14 09:00:00", 90}, {"2026-12-14 09:00:00", QVariant()}}, "0"},
    };
    // Stored interleaved, so that each candidate's ids are not contiguous.
    for (const Case& c : cases)
        addWithStatus(QString::fromLatin1(c.stuNo), QStringLiteral("01"), 4);
    // Photos are added round by round across candidates, so each candidate's ids interleave with
    // the others' and no per-candidate id range can be assumed.
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            if (round >= c.photos.size())
                continue;
            const QString stuNo = QString::fromLatin1(c.stuNo);
            const qint64 id = addPhoto(stuNo, stuNo + QStringLiteral(".jpg"), 720.0, 240.0,
                                       QString::fromLatin1(c.photos[round].time));
            exec(QStringLiteral("UPDATE photo SET Similarity=? WHERE photo_id=?"), {c.photos[round].similarity, id});
        }
    }
    // A photo row of no candidate joins nothing.
    addScoredPhoto(QStringLiteral("X9"), 99);

    // X9 has a photo but no student row and is absent from the list, because the rows come from
    // student.
    ASSERT_EQ(listed(resultStatement({})), (QStringList{"C1", "C2", "C3", "C4", "C5", "C6"}));
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(column(row, QStringLiteral("Similarity1")), QString::fromLatin1(cases[row].similarity))
            << cases[row].stuNo;

    // The same rows as the join over a derived table of each number's
    // highest photo_id, which the correlated lookup replaced.
    const QString reference = QStringLiteral(
        "SELECT student.stu_no, IFNULL(latest.Similarity,0) FROM student LEFT JOIN (SELECT stu_no, Similarity FROM "
        "photo "
        "WHERE photo_id IN (SELECT MAX(photo_id) FROM photo GROUP BY stu_no)) latest ON latest.stu_no=student.stu_no "
        "ORDER BY student.stu_no");
    const QString current =
        QStringLiteral("SELECT student.stu_no, IFNULL(latest.Similarity,0) FROM %1 ORDER BY student.stu_no")
            .arg(latestPhotoJoin());
    // Both statements run directly on the database and must give identical value tables.
    // latestPhotoJoin() must therefore yield a FROM clause joining student to an alias latest that
    // exposes stu_no and Similarity.
    const auto expected = db().query(reference);
    const auto actual = db().query(current);
    ASSERT_TRUE(expected && actual) << db().lastError().toStdString();
    EXPECT_EQ(actual->values, expected->values);

    // Statistics by similarity bands the same latest scores: 25 in "21-30",
    // 45 in "41-50", 55 in "51-60", 65 in "61-70"; C1 and C6 in no band.
    QString error;
    const auto table = statisticsBySimilarity(env().Conn1(), QString(), &error);
    ASSERT_TRUE(table) << error.toStdString();
    // The second column, 2, counts C1 and C6, whose latest score lies in no band; the columns
    // after it are the ten bands from 0-10 to 91-100.
    EXPECT_EQ(table->rows.value(0), (QStringList{"01", "2", "0", "0", "1", "0", "1", "1", "1", "0", "0", "0"}));
}

TEST_F(ResultQueriesTest, AuditKindsCompareTheLoggedVerdictsAsNumbers)
{
    // The two session codes differ only by a tenth character, so a session filter that compared a
    // truncated code would mix them.
    addSession(QStringLiteral("012345678"));
    addSession(QStringLiteral("0123456789"));
    addWithStatus(QStringLiteral("A1"), QStringLiteral("012345678"), 4);
    addWithStatus(QStringLiteral("A2"), QStringLiteral("012345678"), 0, QStringLiteral("王五"));
    addWithStatus(QStringLiteral("L1"), QStringLiteral("0123456789"), 0);
    // (previous, new) as the log stores them, as digit text.
    logChange(QStringLiteral("A1"), QStringLiteral("0"), QStringLiteral("4"), QStringLiteral("2026-12-14 09:00:00"));
    // A2's changes are logged with the later time first, yet they must list in time order.
    logChange(QStringLiteral("A2"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("2026-12-14 09:05:00"));
    logChange(QStringLiteral("A2"), QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("2026-12-14 09:01:00"));
    logChange(QStringLiteral("L1"), QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("2026-12-14 09:02:00"));
    logChange(QStringLiteral("L1"), QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("2026-12-14 09:03:00"));

    struct Case {
        AuditFilter filter;
        QStringList times; // sta_modi_time of the listed rows, in order
    };
    // Rows come grouped by candidate, with each candidate's changes in time order: A1, then A2 at
    // 09:01 and 09:05, then L1.
    const Case cases[] = {
        {{{}, ChangeKind::Any, {}},
         {"2026-12-14 09:00:00", "2026-12-14 09:01:00", "2026-12-14 09:05:00", "2026-12-14 09:02:00",
          "2026-12-14 09:03:00"}},
        // 0→4 is a change to flagged; 1→0 and -1→0 are neither; 10→0 is a
        // number above 1, not the text "10" below "1".
        {{{}, ChangeKind::NormalToFlagged, {}}, {"2026-12-14 09:00:00"}},
        {{{}, ChangeKind::FlaggedToNormal, {}}, {"2026-12-14 09:01:00", "2026-12-14 09:02:00"}},
        {{{}, ChangeKind::None, {}}, {}},
        // The whole session code, also beyond nine characters.
        {{QStringLiteral("0123456789"), ChangeKind::Any, {}}, {"2026-12-14 09:02:00", "2026-12-14 09:03:00"}},
        {{QStringLiteral("012345678"), ChangeKind::Any, QStringLiteral("王")},
         {"2026-12-14 09:01:00", "2026-12-14 09:05:00"}},
    };
    for (const Case& c : cases) {
        // listed() runs the audit statement; its returned numbers are ignored, and the times are
        // read from the rows it left in the ResultList.
        listed(auditStatement(c.filter));
        QStringList times;
        for (int row = 0; row < results().rows().recordCount(); ++row)
            times << column(row, QStringLiteral("sta_modi_time"));
        EXPECT_EQ(times, c.times) << c.filter.session.toStdString() << " " << int(c.filter.kind);
    }

    // Texts of the log's verdicts: 4 and -1 read "未摄像"; the candidate's
    // own columns come along for the viewer.
    listed(auditStatement({}));
    // Row 0 is A1's change from 0 to 4. In the log a 4 reads 未摄像, unlike the result list, where
    // status 4 reads 未认证.
    EXPECT_EQ(column(0, QStringLiteral("上次结果")), QStringLiteral("正常"));
    EXPECT_EQ(column(0, QStringLiteral("结果")), QStringLiteral("未摄像"));
    EXPECT_EQ(column(0, QStringLiteral("stu_status")), QStringLiteral("4"));
    EXPECT_EQ(column(0, QStringLiteral("Test_Room")), QStringLiteral("101"));
    EXPECT_EQ(column(4, QStringLiteral("上次结果")), QStringLiteral("未摄像"));
    EXPECT_EQ(column(1, QStringLiteral("上次结果")), QStringLiteral("疑似"));
}

TEST_F(ResultQueriesTest, RowMoveReactionLoadsThePhotosOfTheCurrentRow)
{
    // Each candidate gets an older and a newer photo so the order of the photo recordset can be
    // checked.
    for (int i = 1; i <= 10; ++i) {
        const QString stuNo = QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0'));
        addWithStatus(stuNo, QStringLiteral("01"), 4);
        addPhoto(stuNo, stuNo + QStringLiteral("-old.jpg"), 720.0, 240.0, QStringLiteral("2026-12-14 09:00:00"));
        addPhoto(stuNo, stuNo + QStringLiteral("-new.jpg"), 720.0, 240.0, QStringLiteral("2026-12-14 10:00:00"));
    }
    int moves = 0;
    // moves counts each time the result rows report a row change.
    QObject::connect(&results(), &ResultList::moved, [&] { ++moves; });

    listed(resultStatement({}));
    // Running the command moves to the first row exactly once, which already loads that row's
    // photos.
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(results().positionText(), QStringLiteral("1/10"));
    // Positions here are 1-based: position 3 is A03, and the photo recordset reloads with A03's
    // two photos, newest first.
    ASSERT_TRUE(results().rows().setAbsolutePosition(3));
    EXPECT_EQ(results().positionText(), QStringLiteral("3/10"));
    core::env::Recordset& photos = results().photos();
    ASSERT_EQ(photos.recordCount(), 2);
    EXPECT_EQ(photos.value(QStringLiteral("photo_name")).toString(), QStringLiteral("A03-new.jpg"));

    // Leaving the rows before the first loads nothing.
    ASSERT_TRUE(results().rows().moveFirst());
    // Stepping before the first row sets bof; the photos stay those of A01 instead of being
    // cleared or reloaded.
    ASSERT_TRUE(results().rows().movePrevious());
    EXPECT_TRUE(results().rows().bof());
    EXPECT_EQ(photos.value(QStringLiteral("photo_name")).toString(), QStringLiteral("A01-new.jpg"));

    // A keyword that matches nobody leaves an empty list, shown as 0/0.
    listed(resultStatement({{}, {}, QStringLiteral("nobody"), 0, 100}));
    EXPECT_EQ(results().positionText(), QStringLiteral("0/0"));
    EXPECT_FALSE(results().hasRows());
}

TEST_F(ResultQueriesTest, StatisticsByResultCountsTheFourVerdicts)
{
    addSession(QStringLiteral("3201001"));
    addSession(QStringLiteral("3201002"));
    addSession(QStringLiteral("4401001"));
    // Session 3201002 gets 20 candidates with status 0, 5 with status 3 and 5 with status 4.
    // Status 4 has no column, so those five are counted nowhere.
    for (int i = 0; i < 30; ++i) {
        const QVariant status = i < 20 ? 0 : (i < 25 ? 3 : 4);
        addWithStatus(QStringLiteral("X%1").arg(i), QStringLiteral("3201002"), status);
    }
    // Statuses 1 and 2 fill the 未摄像 and 替考 columns; -1 and null fall in none of the four.
    addWithStatus(QStringLiteral("Y1"), QStringLiteral("3201001"), 1);
    addWithStatus(QStringLiteral("Y2"), QStringLiteral("3201001"), 2);
    addWithStatus(QStringLiteral("Y3"), QStringLiteral("3201001"), -1);
    addWithStatus(QStringLiteral("Y4"), QStringLiteral("3201001"), QVariant());
    addWithStatus(QStringLiteral("Z1"), QStringLiteral("4401001"), 0);

    QString error;
    // The argument is a session-code prefix: 3201 selects both 3201 sessions and leaves 4401001
    // out, and the totals row sums the columns.
    auto table = statisticsByResult(env().Conn1(), QStringLiteral("3201"), &error);
    ASSERT_TRUE(table) << error.toStdString();
    EXPECT_EQ(table->headings, (QStringList{"场次", "正常", "未摄像", "替考", "疑似"}));
    EXPECT_EQ(table->rows,
              (QList<QStringList>{{"3201001", "0", "1", "1", "0"},
                                  {"3201002", "20", "0", "0", "5"},
                                  {"人数合计：", "20", "1", "1", "5"}}));

    // An empty prefix includes every session: three session rows plus the total, which gains Z1's
    // normal verdict (20 + 1 = 21).
    table = statisticsByResult(env().Conn1(), QString(), &error);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rows.size(), 4);
    EXPECT_EQ(table->rows.last(), (QStringList{"人数合计：", "21", "1", "1", "5"}));

    // A prefix is a prefix: "_" matches itself only.
    table = statisticsByResult(env().Conn1(), QStringLiteral("3201_"), &error);
    ASSERT_TRUE(table);
    // No session code is 3201 followed by a literal underscore, so only a total row of zeros
    // remains.
    EXPECT_EQ(table->rows, (QList<QStringList>{{"人数合计：", "0", "0", "0", "0"}}));
}

TEST_F(ResultQueriesTest, StatisticsBySimilarityBandsOfTheLatestPhoto)
{
    struct Scored {
        const char* stuNo;
        QVariantList scores; // oldest first
    };
    // The scores probe the band edges. 0 and 10 both land in the first band and 11 starts the
    // second, while 101 and -1 fall outside. SOLD checks that its older 80 is ignored in favour of
    // the latest 40.
    const Scored scored[] = {
        {"S00", {0}},   {"S10", {10}},      {"S11", {11}},           {"S100", {100}}, {"S101", {101}},
        {"SNEG", {-1}}, {"SOLD", {80, 40}}, {"SNULL", {QVariant()}}, {"SNONE", {}},
    };
    for (const Scored& s : scored) {
        addWithStatus(QString::fromLatin1(s.stuNo), QStringLiteral("01"), 4);
        for (const QVariant& score : s.scores)
            addScoredPhoto(QString::fromLatin1(s.stuNo), score);
    }
    // T1 sits in a second session, so the total row sums over sessions: its 55 appears only under
    // 51-60.
    addWithStatus(QStringLiteral("T1"), QStringLiteral("02"), 0);
    addScoredPhoto(QStringLiteral("T1"), 55);

    QString error;
    const auto table = statisticsBySimilarity(env().Conn1(), QString(), &error);
    ASSERT_TRUE(table) << error.toStdString();
    EXPECT_EQ(table->headings,
              (QStringList{"场次", "未认证", "0-10", "11-20", "21-30", "31-40", "41-50", "51-60", "61-70", "71-80",
                           "81-90", "91-100"}));
    // 0 and 10 in "0-10", 11 in "11-20", 40 (latest, not 80) in "31-40", 100
    // in "91-100"; 101, -1, no score and no photo in no band.
    EXPECT_EQ(table->rows,
              (QList<QStringList>{{"01", "4", "2", "1", "0", "1", "0", "0", "0", "0", "0", "1"},
                                  {"02", "0", "0", "0", "0", "0", "0", "1", "0", "0", "0", "0"},
                                  {"总计", "4", "2", "1", "0", "1", "0", "1", "0", "0", "0", "1"}}));

    // A prefix matching no session still returns a table, holding only the 总计 row.
    const auto none = statisticsBySimilarity(env().Conn1(), QStringLiteral("99"), &error);
    ASSERT_TRUE(none);
    ASSERT_EQ(none->rows.size(), 1);
    EXPECT_EQ(none->rows[0].first(), QStringLiteral("总计"));
}

TEST_F(ResultQueriesTest, PrintedListsTakeTheRowsInTheirOrder)
{
    // A2 goes in first, so the printed order must come from the list's sorting.
    addWithStatus(QStringLiteral("A2"), QStringLiteral("01"), 3, QStringLiteral("乙"));
    addWithStatus(QStringLiteral("A1"), QStringLiteral("01"), 0, QStringLiteral("甲"));
    // Of the two units, the heading is expected to come from the 3201 row.
    exec(QStringLiteral("INSERT INTO unit(examunit_no, examunit_name) VALUES('3201','一中'), ('9999','别处')"));
    QString error;
    const auto site = readExamSiteHeading(env().Conn1(), &error);
    ASSERT_TRUE(site) << error.toStdString();
    EXPECT_EQ(site->code, QStringLiteral("3201"));
    EXPECT_EQ(site->name, QStringLiteral("一中"));

    // resultListReport takes the rows as the last run left them. Each line is exam number, name,
    // sex, session and verdict text, and the total counts the lines.
    listed(resultStatement({}));
    const Report list = resultListReport(results().rows(), *site);
    EXPECT_EQ(list.rows, (QList<QStringList>{{"A1", "甲", "男", "01", "正常"}, {"A2", "乙", "男", "01", "疑似"}}));
    EXPECT_EQ(list.total, QStringLiteral("总人数：2"));
    // The list footer separates page and count with a plain space; the statistics footer uses an
    // ideographic space (U+3000).
    EXPECT_EQ(list.pageFooter(2, 3), QStringLiteral("第2页 共3页"));

    // The statistics report copies the table's rows as given, here with empty headings, and has no
    // total line, since the table already ends with its totals row.
    TextTable table{{}, {{"01", "1", "0", "0", "1"}, {"人数合计：", "1", "0", "0", "1"}}};
    const Report statistics = statisticsReport(table, *site);
    EXPECT_EQ(statistics.rows, table.rows);
    EXPECT_TRUE(statistics.total.isEmpty());
    EXPECT_EQ(statistics.pageFooter(2, 3), QStringLiteral("第2页\u3000共3页"));
    EXPECT_EQ(statistics.caption, QStringLiteral("考生身份认证结果统计单"));
}

TEST_F(ResultQueriesTest, FailuresAreReportedNotReadAsEmpty)
{
    // Each failure must come back as a false return with an error text, so a missing table is
    // never mistaken for an empty list; the result command's error names the dropped table.
    exec(QStringLiteral("DROP TABLE photo"));
    QString error;
    EXPECT_FALSE(runResultCommand(env(), resultStatement({}), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("photo"))) << error.toStdString();
    error.clear();
    EXPECT_FALSE(statisticsBySimilarity(env().Conn1(), QString(), &error));
    EXPECT_FALSE(error.isEmpty());
    // Dropping unit makes reading the heading fail as well, with an error rather than an empty
    // heading.
    exec(QStringLiteral("DROP TABLE unit"));
    error.clear();
    EXPECT_FALSE(readExamSiteHeading(env().Conn1(), &error));
    EXPECT_FALSE(error.isEmpty());
}
