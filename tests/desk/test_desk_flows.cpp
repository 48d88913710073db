// The desk's plain flows driven without a window: the candidate state, the
// ID-card lookup and the save flow, each against a scripted desk form.
#include "desk/CardLookup.h"
#include "desk/DeskCandidates.h"
#include "desk/DeskFixture.h"
#include "desk/PhotoSaveFlow.h"

#include <QDir>
#include <QScopeGuard>
#include <cerrno>
#include <cstring>
#include <functional>
#include <utility>

namespace {

using desk::BoxIcon;

// Lowercase word for each icon, used in the told lines; any value outside the enum gives an empty
// string.
QString iconName(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::None:
        return QStringLiteral("none");
    case BoxIcon::Information:
        return QStringLiteral("information");
    case BoxIcon::Warning:
        return QStringLiteral("warning");
    case BoxIcon::Critical:
        return QStringLiteral("critical");
    }
    return {};
}

// The desk form as the flows see it: each box and each change is one line
// of what it was told, in order; what the flows read is set by the test.
class ScriptedDesk final : public desk::CandidateView, public desk::CardLookupView, public desk::PhotoSaveView {
public:
    // Every box and view change, one line each in call order; take() hands it over and empties it.
    QStringList told;
    // What selectedStuNo returns. Tests set it directly to simulate a choice, and listCandidates
    // clears it.
    QString chosen;
    QString number;
    QString clsNo = QStringLiteral("S1");
    QImage grabbed;
    // The candidates last listed; chooseCandidate refuses any number not in this list.
    QStringList listed;
    // Read by CardLookup through stillPending; ownWindowOpen reads windowOpen the same way.
    bool pending = false;
    bool windowOpen = false;

    // Untitled boxes get the fixed title Tolvarin, which is why expected lines for plain tell
    // calls carry that title.
    void tell(const QString& text, BoxIcon icon) override { tellTitled(QStringLiteral("Tolvarin"), text, icon); }
    void tellTitled(const QString& title, const QString& text, BoxIcon icon) override
    {
        // Each box becomes "box <icon> <title>: <text>", so one string compare checks icon, title
        // and text together.
        told << QStringLiteral("box %1 %2: %3").arg(iconName(icon), title, text);
    }

    // CandidateView
    void showSessions(const QString& text) override { told << QStringLiteral("sessions ") + text; }
    void listCandidates(const QStringList& stuNos) override
    {
        // Refilling the list clears the choice, as a refilled combo box would.
        listed = stuNos;
        chosen.clear();
        told << QStringLiteral("list ") + stuNos.join(u',');
    }
    QString selectedStuNo() const override { return chosen; }
    bool chooseCandidate(const QString& stuNo) override
    {
        // The attempt is logged before the check, so a refused choice still shows in told.
        told << QStringLiteral("choose ") + stuNo;
        if (!listed.contains(stuNo))
            return false;
        chosen = stuNo;
        return true;
    }
    void showCandidateLine(const QString& line) override { told << QStringLiteral("line ") + line; }
    void clearLookup() override { told << QStringLiteral("clear lookup"); }
    void setGrabEnabled(bool enabled) override { told << QString::fromLatin1(enabled ? "grab on" : "grab off"); }
    void setSaveEnabled(bool enabled) override { told << QString::fromLatin1(enabled ? "save on" : "save off"); }
    void setCropSize(float width, float height) override
    {
        // Floats print without decimals when whole, so 2505 and 3555 give "crop 2505x3555".
        told << QStringLiteral("crop %1x%2").arg(width).arg(height);
    }
    void showPhotoCountText(const QString& text) override { told << QStringLiteral("count ") + text; }

    // CardLookupView
    bool stillPending() const override { return pending; }
    bool ownWindowOpen() const override { return windowOpen; }
    QString cardNumber() const override { return number; }
    void setCardNumber(const QString& text) override { number = text; }
    void stopCardPoll() override { told << QStringLiteral("stop poll"); }
    void openSessionsWindow() override { told << QStringLiteral("sessions window"); }
    // Redraws are not logged, so card lookups add no line for them.
    void redrawCard() override {}

    // PhotoSaveView
    QImage still() const override { return grabbed; }
    void hideCropRectangle() override { told << QStringLiteral("hide crop"); }
    QString gClsNo() const override { return clsNo; }
    QString computerNo() const override { return QStringLiteral("07"); }
    // Fixed clip point; a successful save must store exactly 1230 and 45 in the photo row.
    QPointF clipPosition() const override { return QPointF(1230, 45); }
    void ShowStudentPhotos() override { told << QStringLiteral("photos"); }
    void ShowPhotoCount() override { told << QStringLiteral("count"); }
    void returnToWaiting() override { told << QStringLiteral("waiting"); }

    // Returns the log and leaves it empty, so each check sees only what happened since the last
    // take.
    QStringList take() { return std::exchange(told, {}); }
};

class DeskFlowsTest : public DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        addSession(QStringLiteral("S1"), true);
        addSession(QStringLiteral("S2"), false);
        // Candidate a in the enabled S1 stores the number with a small x; b in the disabled S2
        // stores it with a capital X.
        Candidate a{QStringLiteral("2601010212"), QStringLiteral("S1")};
        a.stuIdNo = QStringLiteral("11010119800507002x");
        addCandidate(a);
        Candidate b{QStringLiteral("2602010555"), QStringLiteral("S2")};
        b.stuIdNo = QStringLiteral("11010119800507002X");
        addCandidate(b);
        // The store and the candidates both work on the fixture database; the candidates report to
        // view.
        store = std::make_unique<desk::DeskStore>(db());
        candidatesOwner = std::make_unique<desk::DeskCandidates>(*store, view);
    }

    // Makes the statements on table fail until the returned guard goes.
    auto withoutTable(const QString& table)
    {
        // Renaming the table makes every statement that names it fail, without changing the data
        // it holds.
        exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_away").arg(table).toUtf8().constData());
        // The guard renames the table back when it goes out of scope, so later steps and cases
        // find it again.
        return qScopeGuard([this, table] {
            exec(QStringLiteral("ALTER TABLE %1_away RENAME TO %1").arg(table).toUtf8().constData());
        });
    }

    // Declared before the owners, so it is destroyed after them and stays valid while
    // DeskCandidates holds it.
    ScriptedDesk view;
    std::unique_ptr<desk::DeskStore> store;
    std::unique_ptr<desk::DeskCandidates> candidatesOwner;
    desk::DeskCandidates& candidates() { return *candidatesOwner; }
};

// The info line both fixture candidates give, since they share everything but exam number, session
// and card number.
const QString kLine = QStringLiteral("line 姓名：张三   性别：男   考试科目：计算机   考场：101");

// The load and activation steps, then the lookups: the session of the
// choice follows the candidate found, in any session for a typed exam
// number, in the enabled ones only for end digits and ID numbers.
TEST_F(DeskFlowsTest, TheCandidateStateFollowsTheLookups)
{
    // The photo size set here comes back as the crop size in the activation steps.
    exec("UPDATE system SET photowidth=2505, photoheight=3555");
    ASSERT_TRUE(candidates().readComputerNo());
    EXPECT_EQ(candidates().computerNo(), QStringLiteral("07"));
    ASSERT_TRUE(candidates().readEnabledSessions());
    ASSERT_TRUE(candidates().listCandidates());
    ASSERT_TRUE(candidates().startSessions());
    candidates().showPhotoCount();
    // Activation order: session list, candidate list (S1 only), save off, crop from the system
    // row, then the count line. Its total is 1 though the fixture holds two candidates, so only S1
    // counts.
    EXPECT_EQ(view.take(),
              (QStringList{"sessions S1", "list 2601010212", "save off", "crop 2505x3555",
                           QStringLiteral("count 已拍照人数：0   总人数：1")}));
    EXPECT_EQ(candidates().sessions(), QStringList{"S1"});

    // A typed exam number is found in any session; choosing the S2 candidate moves clsNo to S2.
    view.chosen = QStringLiteral("2602010555");
    candidates().showStudentInfo();
    EXPECT_EQ(view.take(), (QStringList{kLine, "grab on"}));
    EXPECT_EQ(candidates().clsNo(), QStringLiteral("S2"));

    view.chosen = QStringLiteral("999");
    candidates().showStudentInfo();
    // An unknown number gives an empty line and turns grab off.
    EXPECT_EQ(view.take(), (QStringList{"line ", "grab off"}));
    EXPECT_EQ(candidates().clsNo(), QStringLiteral("S2")) << "kept until a candidate is found";

    candidates().findByEnding(QStringLiteral("212"));
    EXPECT_EQ(view.take(), (QStringList{kLine, "choose 2601010212"}));
    EXPECT_EQ(candidates().clsNo(), QStringLiteral("S1"));
    // 555 ends only b's number, and b is in the disabled S2, so no candidate matches.
    candidates().findByEnding(QStringLiteral("555"));
    EXPECT_EQ(
        view.take(),
        (QStringList{QStringLiteral("box critical 入场摄像: 找不到此序号对应的考生！"), "clear lookup", "grab off"}));
    EXPECT_EQ(candidates().clsNo(), QStringLiteral("S1"));

    // With no enabled session at an activation nothing matches any more.
    exec("UPDATE class SET cls_enable=0");
    // With every session disabled the read fails with a warning and empties the session list, so
    // 212 no longer matches either.
    EXPECT_FALSE(candidates().readEnabledSessions());
    EXPECT_EQ(view.take(), QStringList{QStringLiteral("box warning Tolvarin: 请首先开启要拍照的场次！")});
    EXPECT_TRUE(candidates().sessions().isEmpty());
    candidates().findByEnding(QStringLiteral("212"));
    EXPECT_EQ(view.take().value(0), QStringLiteral("box critical 入场摄像: 找不到此序号对应的考生！"));
}

// A statement that fails is told with the database's description and is
// never read as "nothing found": the step changes nothing on the form.
TEST_F(DeskFlowsTest, AFailedStatementIsToldAndChangesNothing)
{
    // A choice is needed so that showStudentInfo reaches the student table.
    view.chosen = QStringLiteral("2601010212");
    const struct {
        const char* drop;
        std::function<bool()> step; // false when the step reports a failure
    } cases[] = {
        {"unit", [&] { return candidates().readComputerNo(); }},
        {"class", [&] { return candidates().readEnabledSessions(); }},
        {"student", [&] { return candidates().listCandidates(); }},
        {"system", [&] { return candidates().startSessions(); }},
        {"student",
         [&] {
             // Steps that return nothing are wrapped to return false, so only the told log decides
             // them.
             candidates().showStudentInfo();
             return false;
         }},
        {"student",
         [&] {
             candidates().findByEnding(QStringLiteral("212"));
             return false;
         }},
        {"student",
         [&] {
             candidates().showPhotoCount();
             return false;
         }},
    };
    int step = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << step++ << " without " << c.drop);
        // The sessions are reset each case, because a failed readEnabledSessions may have changed
        // them.
        candidates().setSessions({QStringLiteral("S1")});
        {
            // The inner scope restores the table before the log is read and before the next case.
            const auto away = withoutTable(QString::fromLatin1(c.drop));
            EXPECT_FALSE(c.step());
        }
        const QStringList told = view.take();
        ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("box critical Tolvarin: "))) << told[0].toStdString();
        // The database's description names the missing table, so the box text must contain it.
        EXPECT_TRUE(told[0].contains(QString::fromLatin1(c.drop))) << told[0].toStdString();
    }
}

// The lookup by the number of a card: only candidates of the enabled
// sessions count, without regard to letter case.
TEST_F(DeskFlowsTest, ACardNumberChoosesItsOneCandidateOrSaysWhyNot)
{
    desk::CardLookup lookup(*context, *store, candidates(), view);
    candidates().setSessions({QStringLiteral("S1")});
    // The lookup chooses through the view, so the candidate must be listed for the choice to hold.
    view.listed = {QStringLiteral("2601010212")};
    view.number = QStringLiteral("11010119800507002X");
    // Uppercase X on the card matches a's stored small x.
    lookup.findByCardNumber();
    EXPECT_EQ(view.take(), QStringList{"choose 2601010212"});

    view.number = QStringLiteral("110101198005070011");
    lookup.findByCardNumber();
    EXPECT_EQ(view.take(), QStringList{QStringLiteral("box information 身份证扫描: 考生库中未找到对应的考生信息！")});

    // With S2 enabled too, a and b both match, so the lookup cannot choose. It shows a box with no
    // icon and opens the sessions window.
    candidates().setSessions({QStringLiteral("S1"), QStringLiteral("S2")});
    view.number = QStringLiteral("11010119800507002X");
    lookup.findByCardNumber();
    EXPECT_EQ(view.take(),
              (QStringList{QStringLiteral("box none Tolvarin: 身份证11010119800507002X"
                                          "找到多条记录，请禁止无关场次摄像！"),
                           "sessions window"}));

    // The guard lives to the end of the test, so the table is restored only at teardown.
    const auto away = withoutTable(QStringLiteral("student"));
    lookup.findByCardNumber();
    const QStringList told = view.take();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("box critical Tolvarin: "))) << told[0].toStdString();
}

// Without the reader control (none registered here) the poll cannot be
// switched on, says why once, and its steps read nothing.
TEST_F(DeskFlowsTest, WithoutTheReaderThePollStopsAndSaysWhy)
{
    desk::CardLookup lookup(*context, *store, candidates(), view);
    ASSERT_EQ(lookup.reader(), nullptr);
    // Switching on first stops the poll, then shows one critical box with a reason after the
    // prefix.
    EXPECT_FALSE(lookup.switchOn());
    const QStringList told = view.take();
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told[0], QStringLiteral("stop poll"));
    EXPECT_TRUE(told[1].startsWith(QStringLiteral("box critical Tolvarin: "))) << told[1].toStdString();
    EXPECT_GT(told[1].size(), QStringLiteral("box critical Tolvarin: ").size());

    view.number = QStringLiteral("11010119800507002X");
    // Without the reader a poll step logs nothing and leaves the current number as it was.
    lookup.pollStep();
    EXPECT_TRUE(view.take().isEmpty());
    EXPECT_EQ(view.number, QStringLiteral("11010119800507002X"));
}

// Whatever the save's outcome, the desk reads the candidate's photos and the
// count again before the outcome box, and then waits for the next
// candidate; a failure the save could not write is told once.
TEST_F(DeskFlowsTest, TheSaveTellsItsOutcomeAndReturnsToWaiting)
{
    const QString stuNo = QStringLiteral("2601010212");
    // The system's own text for a full disk; the expected failure box must repeat it word for
    // word.
    const QString full = QString::fromLocal8Bit(std::strerror(ENOSPC));
    // Path of the stored photo built from session S1, computer number 07 and the fixed random
    // number 12345678.
    const QString photo = QDir::toNativeSeparators(tree.paizhaoDir() + QStringLiteral("/S1/07-12345678.jpg"));
    // Real conversion through QImage, so the save finds an actual JPEG file.
    const auto convert = [](const QString& bmp, const QString& jpg, QString*) { return QImage(bmp).save(jpg, "JPG"); };
    const struct {
        const char* what;
        std::function<void(desk::PhotoSaveServices&)> arrange;
        QStringList boxes;
    } cases[] = {
        {"stored", {}, {QStringLiteral("box information Tolvarin: 考生2601010212拍照成功！")}},
        {"component failure",
         [](desk::PhotoSaveServices& s) {
             s.faceCompare = [](const QString&, const QString&, const QString&, QString* error) -> std::optional<int> {
                 *error = QStringLiteral("找不到人脸模型");
                 return std::nullopt;
             };
         },
         {QStringLiteral("box none Tolvarin: 找不到人脸模型"),
          QStringLiteral("box information Tolvarin: 考生2601010212拍照失败：找不到人脸模型")}},
        {"no JPEG",
         [](desk::PhotoSaveServices& s) { s.bmpToJpg = [](const QString&, const QString&, QString*) { return true; }; },
         {QStringLiteral("box none Tolvarin: 照片文件未找到"),
          QStringLiteral("box information Tolvarin: 考生2601010212拍照失败：")}},
        {"full disk",
         [&full](desk::PhotoSaveServices& s) {
             // The write fails with the full-disk text, giving a single failure box that names the
             // path and the reason.
             s.writeFile = [&full](const QString&, const QByteArray&, bool, QString* reason) {
                 *reason = full;
                 return false;
             };
         },
         {QStringLiteral("box information Tolvarin: 考生2601010212拍照失败：无法写入照片 %1：%2").arg(photo, full)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no photo folder and no photo rows, so the clip check sees only
        // this case's save.
        QDir(tree.paizhaoDir()).removeRecursively();
        exec("DELETE FROM photo");
        desk::PhotoSaveServices services = desk::PhotoSaveServices::standard(*context);
        // A fixed random number makes the photo path predictable; the comparison returning 61
        // stands in for a successful compare.
        services.randomInt = [](qint32, qint32) { return 12345678; };
        services.bmpToJpg = convert;
        services.faceCompare = [](const QString&, const QString&, const QString&, QString*) -> std::optional<int> {
            return 61;
        };
        // The case's changes come after the defaults, so they override them.
        if (c.arrange)
            c.arrange(services);
        desk::PhotoSaveFlow flow(*context, services, view);
        view.chosen = stuNo;
        view.grabbed = QImage(320, 240, QImage::Format_RGB888);
        view.grabbed.fill(Qt::gray);

        flow.save();

        const QStringList told = view.take();
        // Expected order: hide crop, every box but the last, reloading photos and count, the
        // outcome box, then waiting.
        const QStringList expected = QStringList{QStringLiteral("hide crop")} + c.boxes.mid(0, c.boxes.size() - 1)
            + QStringList{QStringLiteral("photos"), QStringLiteral("count"), c.boxes.last(), QStringLiteral("waiting")};
        EXPECT_EQ(told, expected);
        // Only the single box ending in the success marker counts as stored.
        const bool stored = c.boxes.size() == 1 && c.boxes[0].endsWith(QStringLiteral("成功！"));
        const auto clip = db().query(QStringLiteral("SELECT clipX, clipY FROM photo WHERE stu_no=?"), {stuNo});
        ASSERT_TRUE(clip);
        // A row with the clip point exists only after a successful save.
        EXPECT_EQ(clip->size(), stored ? 1 : 0);
        if (stored) {
            EXPECT_EQ(clip->values[0], (QVariantList{1230.0, 45.0}));
        }
    }

    // No still: nothing happens at all.
    view.grabbed = QImage();
    // With an empty still the save does nothing at all, not even hiding the crop rectangle.
    desk::PhotoSaveFlow(*context, desk::PhotoSaveServices::standard(*context), view).save();
    EXPECT_TRUE(view.take().isEmpty());
}

} // namespace
