/*
 * Drives AutomaticUpload tick by tick as it reports photographed candidates to the server, sending
 * a card picture when one exists and then each on-site photo as an XML post, first on its own and
 * then through the FrmPhoto desk. ScriptedPoster takes the place of the network: post() records
 * the URL and body and waits in Sending, and the test's arrive() hands over the next scripted
 * reply so that the following tick judges it. A shared Script holds the replies, the recorded
 * posts, the latest poster and an abort count, and outlives every poster the upload's factory
 * builds. The fixture seeds one current exam, area and session, and helpers write registration
 * pictures, card files and stamped photos, so the checks read the uploaded flag, counts, log and
 * posted bodies.
 */
#include "core/reporting/ReportMessages.h"
#include "core/shell/WindowNames.h"
#include "core/stamps/CEncrypt.h"
#include "core/stamps/FileCheckCode.h"
#include "core/stamps/RecordStamps.h"
#include "desk/AutomaticUpload.h"
#include "desk/DeskFixture.h"
#include "desk/ui/DeskWindows.h"
#include "desk/ui/FrmPhoto.h"
#include "support/httpserver/LoopbackHttpServer.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <deque>

using core::MessageBox;
using desk::AutomaticUpload;
using desk::FrmPhoto;

namespace {

// Every posted URL is this base plus a path; postedPaths() cuts the base off by its length.
const QString kServer = QStringLiteral("http://upload.test");
const QString kStuNo = QStringLiteral("0101001");
const QString kIdNo = QStringLiteral("110101199001011234");
const QString kCardPath = QStringLiteral("/InteractData/XMLupCardPicData.aspx");
const QString kPhotoPath = QStringLiteral("/InteractData/XMLupPhotoData.aspx");

struct Post {
    QString url;
    QString xml;
};

// The server as the upload sees it through its poster: each post waits until
// the test lets the next scripted answer arrive.
struct Script {
    std::deque<core::XmlReply> replies;
    QList<Post> posts;
    // The poster built most recently, so the test knows which one to answer; declared forward
    // because ScriptedPoster comes below.
    class ScriptedPoster* current = nullptr;
    // Counts only aborts that caught a post still Sending; aborting an idle or answered poster
    // adds nothing.
    int aborts = 0;
};

class ScriptedPoster final : public core::XmlPoster {
public:
    explicit ScriptedPoster(std::shared_ptr<Script> script)
        : m_script(std::move(script))
    {
        // Each new poster takes over as current, so the poster the upload made last is the one
        // arrive() is called on.
        m_script->current = this;
    }
    ~ScriptedPoster() override
    {
        // Clears current only if no newer poster has already replaced it, so destroying an old
        // poster never loses the new one.
        if (m_script->current == this)
            m_script->current = nullptr;
    }

    void post(const QString& url, const QString& xml) override
    {
        // Nothing goes over the network: the post is recorded and stays Sending until arrive().
        m_script->posts.append({url, xml});
        m_state = State::Sending;
    }
    State state() const override { return m_state; }
    core::XmlReply reply() const override { return m_reply; }
    void abort() override
    {
        if (m_state == State::Sending)
            ++m_script->aborts;
        // Back to Unsent with an empty reply, so the answer of an aborted post cannot be read
        // afterwards.
        m_state = State::Unsent;
        m_reply = {};
    }

    // The next scripted answer arrives (accepted when the script is empty).
    void arrive()
    {
        // Without a waiting post nothing happens, so a tick that sent nothing consumes no scripted
        // reply.
        if (m_state != State::Sending)
            return;
        // The fallback when the script has run out: an answer arrived with status 200 and an empty
        // body, which the cases treat as accepted.
        m_reply = core::XmlReply{true, 200, {}};
        if (!m_script->replies.empty()) {
            m_reply = m_script->replies.front();
            m_script->replies.pop_front();
        }
        m_state = State::Done;
    }

private:
    std::shared_ptr<Script> m_script;
    State m_state = State::Unsent;
    core::XmlReply m_reply;
};

// An answer that arrived with this status. In the cases a 200 with an empty body is accepted, a
// 200 with text is a refusal, and 404 or 500 loses the connection.
core::XmlReply answer(int status, const QString& body = {})
{
    return core::XmlReply{true, status, body};
}

class AutomaticUploadTest : public DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        context->settings.setValue(QStringLiteral("server/address"), kServer);
        // Every existing exam and area is switched off first, so EX26 and A07 are the only current
        // ones prepare() can pick.
        exec("UPDATE exam SET exm_status=0");
        exec("UPDATE ExamArea SET enabled=0");
        exec("INSERT INTO exam(exm_no, exm_name, exm_status) VALUES('EX26','考试',1)");
        exec("INSERT INTO ExamArea(areano, areaname, enabled) VALUES('A07','考区',1)");
        addSession(QStringLiteral("S1"), true);
    }

    std::unique_ptr<AutomaticUpload> makeUpload()
    {
        // The factory captures the script pointer by value, so posters made now or at a later
        // prepare() all write into the script held at this moment; startOver replaces script,
        // which is why makeUpload runs after it.
        auto upload =
            std::make_unique<AutomaticUpload>(*context, [s = script] { return std::make_unique<ScriptedPoster>(s); });
        QString error;
        // prepare() comes before any tick; a failure is reported with its message, yet the upload
        // is still returned.
        EXPECT_TRUE(upload->prepare(&error)) << error.toStdString();
        return upload;
    }

    // One tick; then the answer to what it posted arrives.
    AutomaticUpload::TickResult tick(AutomaticUpload& upload)
    {
        QString error;
        // Any result but Failed passes here, so ConnectionLost returns normally to the caller.
        const AutomaticUpload::TickResult result = upload.tick(&error);
        EXPECT_NE(result, AutomaticUpload::TickResult::Failed) << error.toStdString();
        // The answer arrives only after the tick, so the next tick judges it: a card and three
        // photos take four ticks to post and a fifth to judge the last answer and set the flag.
        if (script->current)
            script->current->arrive();
        return result;
    }

    QString file(const QString& relative) const { return dir.path() + u'/' + relative; }

    // A photographed candidate whose registration record is on the server.
    void addPhotographed(const QString& stuNo, const QString& idNo = kIdNo)
    {
        // upBMUpload '1' puts the registration record on the server, uploaded '0' leaves the
        // candidate unreported, and stu_status 4 with stu_enabled 1 makes it photographed; stu_pic
        // names the registration picture after the exam number.
        exec("INSERT INTO student(stu_no, cls_no, stu_name, stu_id_no, examunit_no, stu_status, stu_enabled, "
             "upBMUpload, uploaded, stu_pic) VALUES(?,'S1','张三',?,'3201',4,1,'1','0',?)",
             {stuNo, idNo, stuNo + QStringLiteral(".jpg")});
        testsupport::writeFile(file(QStringLiteral("data/pic/") + stuNo + QStringLiteral(".jpg")),
                               "registration " + stuNo.toUtf8());
        core::CEncrypt encrypt;
        // The mark is made from the picture just written, so changing those bytes later makes the
        // stat check fail in StampChecksShowInStat.
        const auto mark =
            core::RegistrationPhotoMark::make(encrypt, file(QStringLiteral("data/pic/") + stuNo + ".jpg"), stuNo);
        ASSERT_TRUE(mark);
        exec("UPDATE student SET PhotoMark=? WHERE stu_no=?", {*mark, stuNo});
    }

    void addCard(const QString& idNo = kIdNo)
    {
        testsupport::writeFile(file(QStringLiteral("data/cardPic/") + idNo + QStringLiteral(".jpg")), "CARD");
    }

    // An on-site photo with its file and the stamps a save gives it.
    void addPhoto(const QString& stuNo, const QString& name, const QByteArray& bytes = "JPEGDATA")
    {
        const QString path = file(QStringLiteral("data/paizhao/S1/") + name);
        testsupport::writeFile(path, bytes);
        core::CEncrypt encrypt;
        // Stamps made from the saved file's check code, so rewriting the file afterwards no longer
        // matches stamp1 and stamp2.
        const auto stamp = core::PhotoStamp::fromCheckCode(encrypt, *core::FileCheckCode(path), stuNo, 4242);
        ASSERT_TRUE(stamp);
        // clipY 45.5, Similarity 87 and Mark_Similarity '1234' come back unchanged in the posted
        // body; photo_time is stored zero-padded.
        exec("INSERT INTO photo(stu_no, photo_time, photo_name, clipX, clipY, stamp1, stamp2, Similarity, "
             "Mark_Similarity) VALUES(?,'2024-03-05 09:07:03',?,120,45.5,?,?,87,'1234')",
             {stuNo, name, stamp->stamp1, stamp->stamp2});
    }

    // An empty database and script, then the candidate with its photos.
    void startOver(const QStringList& photos, bool card)
    {
        exec("DELETE FROM student");
        exec("DELETE FROM photo");
        // The card folder goes too, so a case without a card cannot find the file a previous case
        // wrote.
        QDir(file(QStringLiteral("data/cardPic"))).removeRecursively();
        // A fresh script drops the replies, posts and abort count of the previous case.
        script = std::make_shared<Script>();
        addPhotographed(kStuNo);
        if (card)
            addCard();
        for (const QString& name : photos)
            addPhoto(kStuNo, name);
    }

    QVariant uploaded(const QString& stuNo = kStuNo)
    {
        return db().scalar(QStringLiteral("SELECT uploaded FROM student WHERE stu_no=?"), {stuNo});
    }

    QStringList postedPaths() const
    {
        QStringList paths;
        for (const Post& post : script->posts)
            paths.append(post.url.mid(kServer.size()));
        return paths;
    }

    // Text between the first <name> and the next </name after it, or <missing> when the opening
    // tag is absent; element("<stat>4</stat>", "stat") gives "4".
    static QString element(const QString& xml, const QString& name)
    {
        const QString open = u'<' + name + u'>';
        const qsizetype from = xml.indexOf(open);
        if (from < 0)
            return QStringLiteral("<missing>");
        const qsizetype begin = from + open.size();
        return xml.mid(begin, xml.indexOf(QStringLiteral("</") + name, begin) - begin);
    }

    // Shared with every poster made from it; startOver swaps in a new one between cases.
    std::shared_ptr<Script> script = std::make_shared<Script>();
};

// ---------------------------------------------------------------------------
// The state machine

TEST_F(AutomaticUploadTest, ReportsOneCandidateMessageByMessage)
{
    // Per case: whether a card file exists, the scripted replies, how many ticks to run, then the
    // expected posted paths, uploaded flag, ok and fail counts and log.
    struct Case {
        const char* what;
        bool cardFile;
        std::vector<core::XmlReply> replies;
        int ticks;
        QStringList paths;
        QString flag;
        int ok;
        int failed;
        QString log;
        AutomaticUpload::TickResult lastResult = AutomaticUpload::TickResult::Going;
    };
    const QString card = kCardPath;
    const QString photo = kPhotoPath;
    // "all accepted" posts the card and three photos in four ticks and judges the last answer on
    // the fifth; "card refused" stops after the card and sets the flag to 2; with no card file
    // only the three photos go.
    const Case cases[] = {
        {"all accepted", true, {}, 5, {card, photo, photo, photo}, "1", 1, 0, {}},
        {"card refused",
         true,
         {answer(200, "身份证号不符")},
         4,
         {card},
         "2",
         0,
         1,
         kStuNo + QStringLiteral("身份证照片上报出错。\r\n")},
        {"second photo refused",
         true,
         {answer(200), answer(200), answer(200, "重复")},
         6,
         {card, photo, photo},
         "2",
         0,
         1,
         kStuNo + QStringLiteral("摄像照片上报出错。\r\n")},
        {"no card file", false, {}, 5, {photo, photo, photo}, "1", 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Three photos for one candidate, inserted out of name order.
        startOver({"07-00000003.jpg", "07-00000001.jpg", "07-00000002.jpg"}, c.cardFile);
        // An empty reply list leaves every post to the accepted fallback.
        script->replies.assign(c.replies.begin(), c.replies.end());

        auto upload = makeUpload();
        for (int i = 0; i < c.ticks; ++i)
            tick(*upload);
        EXPECT_EQ(postedPaths(), c.paths);
        EXPECT_EQ(uploaded(), QVariant(c.flag));
        EXPECT_EQ(upload->okCount(), c.ok);
        EXPECT_EQ(upload->failCount(), c.failed);
        EXPECT_EQ(upload->log(), c.log);
        // Once judged, accepted or refused, the candidate is no longer current.
        EXPECT_TRUE(upload->stuNo().isEmpty());
        // Nothing more is sent for a finished candidate.
        tick(*upload);
        EXPECT_EQ(script->posts.size(), c.paths.size());
    }
}

TEST_F(AutomaticUploadTest, ThreePhotosTickByTick)
{
    addPhotographed(kStuNo);
    addCard();
    for (const char* name : {"07-00000001.jpg", "07-00000002.jpg", "07-00000003.jpg"})
        addPhoto(kStuNo, QString::fromLatin1(name));
    auto upload = makeUpload();

    const QStringList expectedPhotos = {"07-00000001.jpg", "07-00000002.jpg", "07-00000003.jpg"};
    // Each of the first four ticks posts exactly one message; the flag stays 0 because the fourth
    // answer is not judged yet.
    for (int t = 1; t <= 4; ++t) {
        tick(*upload);
        EXPECT_EQ(script->posts.size(), t) << "tick " << t;
        EXPECT_EQ(uploaded(), QVariant(QStringLiteral("0"))) << "tick " << t;
    }
    // posts[0] is the card, so photo i is posts[i + 1]; the photos go in name order.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(element(script->posts[i + 1].xml, QStringLiteral("photoName")), expectedPhotos[i]);
    // The counts move only when a candidate is finished.
    EXPECT_EQ(upload->countsText(), QStringLiteral("成功：0,失败：0"));
    tick(*upload);
    EXPECT_EQ(uploaded(), QVariant(QStringLiteral("1")));
    EXPECT_EQ(upload->countsText(), QStringLiteral("成功：1,失败：0"));
}

TEST_F(AutomaticUploadTest, ConnectionFailureSwitchesOffAndTheCandidateStartsAgain)
{
    addPhotographed(kStuNo);
    addCard();
    addPhoto(kStuNo, QStringLiteral("07-00000001.jpg"));
    addPhoto(kStuNo, QStringLiteral("07-00000002.jpg"));
    // The card and first photo are accepted; the second photo's 500 is judged on the fourth tick.
    script->replies = {answer(200), answer(200), answer(500, "Internal Server Error")};
    auto upload = makeUpload();

    tick(*upload); // card
    tick(*upload); // first photo
    tick(*upload); // second photo
    EXPECT_EQ(tick(*upload), AutomaticUpload::TickResult::ConnectionLost);
    // A lost connection is no refusal: flag, fail count and log stay as they were, and the
    // candidate is dropped.
    EXPECT_EQ(uploaded(), QVariant(QStringLiteral("0")));
    EXPECT_EQ(upload->failCount(), 0);
    EXPECT_TRUE(upload->log().isEmpty());
    EXPECT_TRUE(upload->stuNo().isEmpty());

    // No answer at all counts the same.
    script->posts.clear();
    // false with status 0 is an answer that never came.
    script->replies = {core::XmlReply{false, 0, core::TransportFailureReply}};
    tick(*upload);
    EXPECT_EQ(postedPaths(), QStringList{kCardPath}) << "switched on again, the card goes first";
    EXPECT_EQ(tick(*upload), AutomaticUpload::TickResult::ConnectionLost);
    EXPECT_EQ(uploaded(), QVariant(QStringLiteral("0")));
}

TEST_F(AutomaticUploadTest, PicksPhotographedCandidatesWithPhotosInExamNumberOrder)
{
    // Inserted from the highest exam number down, so the reporting order 0101002 then 0101003 must
    // come from the upload's own ordering.
    addPhotographed(QStringLiteral("0101003"), QStringLiteral("ID3"));
    addPhotographed(QStringLiteral("0101002"), QStringLiteral("ID2"));
    addPhotographed(QStringLiteral("0101001"), QStringLiteral("ID1"));
    addPhotographed(QStringLiteral("0101000"), QStringLiteral("ID0"));
    addPhotographed(QStringLiteral("0100999"), QStringLiteral("ID9"));
    // Not photographed, whatever its flags and rows say.
    exec("UPDATE student SET stu_status=1 WHERE stu_no='0101000'");
    addPhoto(QStringLiteral("0101000"), QStringLiteral("07-00000010.jpg"));
    // Refused before: never again.
    exec("UPDATE student SET uploaded='2' WHERE stu_no='0100999'");
    addPhoto(QStringLiteral("0100999"), QStringLiteral("07-00000099.jpg"));
    // No photo rows: passed over.
    addPhoto(QStringLiteral("0101003"), QStringLiteral("07-00000003.jpg"));
    addPhoto(QStringLiteral("0101002"), QStringLiteral("07-00000002.jpg"));

    auto upload = makeUpload();
    QStringList reported;
    // Twelve ticks are more than two candidates of a card and one photo need, so any further
    // candidate would show up.
    for (int i = 0; i < 12; ++i) {
        tick(*upload);
        // Records each exam number once, when it first becomes current.
        if (!upload->stuNo().isEmpty() && (reported.isEmpty() || reported.last() != upload->stuNo()))
            reported.append(upload->stuNo());
    }
    EXPECT_EQ(reported, (QStringList{"0101002", "0101003"}));
    EXPECT_EQ(uploaded(QStringLiteral("0101002")), QVariant(QStringLiteral("1")));
    EXPECT_EQ(uploaded(QStringLiteral("0101003")), QVariant(QStringLiteral("1")));
    // 0101000 is passed over for its status, 0101001 for having no photo rows; both keep flag 0.
    EXPECT_EQ(uploaded(QStringLiteral("0101000")), QVariant(QStringLiteral("0")));
    EXPECT_EQ(uploaded(QStringLiteral("0101001")), QVariant(QStringLiteral("0")));
    EXPECT_EQ(uploaded(QStringLiteral("0100999")), QVariant(QStringLiteral("2")));
    EXPECT_EQ(upload->okCount(), 2);
}

TEST_F(AutomaticUploadTest, APhotoThatCannotBeSentMarksTheCandidateRefused)
{
    struct Case {
        const char* what;
        const char* sql;
        bool afterPick = false;
    };
    // Each case spoils the second of three photos. The row is deleted only after the first tick
    // has picked the candidate, so the deletion hits a photo it was picked with.
    const Case cases[] = {
        {"file gone", nullptr},
        {"row gone", "DELETE FROM photo WHERE photo_name='07-00000002.jpg'", true},
        {"unsafe name", "UPDATE photo SET photo_name='../07-00000002.jpg' WHERE photo_name='07-00000002.jpg'"},
        // A value XML does not allow: the poster could not send the message.
        {"not well-formed", "UPDATE photo SET Mark_Similarity=char(1) WHERE photo_name='07-00000002.jpg'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver({"07-00000001.jpg", "07-00000002.jpg", "07-00000003.jpg"}, true);
        auto upload = makeUpload();
        if (c.afterPick)
            tick(*upload);
        if (c.sql)
            exec(c.sql);
        else
            QFile::remove(file(QStringLiteral("data/paizhao/S1/07-00000002.jpg")));
        for (int i = 0; i < 6; ++i)
            tick(*upload);
        // The card and first photo go, the spoiled second is never posted and the third is never
        // reached.
        EXPECT_EQ(postedPaths(), (QStringList{kCardPath, kPhotoPath}));
        EXPECT_EQ(uploaded(), QVariant(QStringLiteral("2")));
        EXPECT_EQ(upload->failCount(), 1);
        EXPECT_EQ(upload->log(), kStuNo + QStringLiteral("摄像照片上报出错。\r\n"));
    }
}

TEST_F(AutomaticUploadTest, StampChecksShowInStat)
{
    struct Case {
        const char* what;
        const char* sql;
        QString stat;
        bool changePhoto = false;
        bool changeRegistration = false;
    };
    // stat is 4 when the checks pass and -1 when one fails; a NULL stamp2 or NULL PhotoMark skips
    // its check, while an empty PhotoMark, or a mark whose registration picture is gone, fails it.
    const Case cases[] = {
        {"intact", nullptr, "4"},
        {"photo bytes changed", nullptr, "-1", true},
        {"stamp2 Null", "UPDATE photo SET stamp2=NULL", "4"},
        {"stamp2 differs", "UPDATE photo SET stamp2='123'", "-1"},
        {"registration photo changed", nullptr, "-1", false, true},
        {"PhotoMark empty", "UPDATE student SET PhotoMark=''", "-1"},
        {"PhotoMark Null", "UPDATE student SET PhotoMark=NULL", "4"},
        {"registration photo gone", "UPDATE student SET stu_pic='none.jpg'", "-1"},
        {"PhotoMark Null, registration photo gone", "UPDATE student SET stu_pic='none.jpg', PhotoMark=NULL", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startOver({"07-00000001.jpg"}, false);
        if (c.sql)
            exec(c.sql);
        if (c.changePhoto)
            testsupport::writeFile(file(QStringLiteral("data/paizhao/S1/07-00000001.jpg")), "JPEXDATA");
        if (c.changeRegistration)
            testsupport::writeFile(file(QStringLiteral("data/pic/") + kStuNo + ".jpg"), "changed");

        auto upload = makeUpload();
        tick(*upload); // no card file
        // The second tick judges the photo's answer and finishes the candidate without posting
        // again.
        tick(*upload);
        ASSERT_EQ(script->posts.size(), 1);
        EXPECT_EQ(element(script->posts[0].xml, QStringLiteral("stat")), c.stat);
    }
}

TEST_F(AutomaticUploadTest, RegistrationPhotoInItsSubFolder)
{
    addPhotographed(kStuNo);
    // stu_picdir moves the registration picture into data/pic/A01; the mark is made from that
    // file, not the one addPhotographed wrote.
    const QString inFolder = file(QStringLiteral("data/pic/A01/") + kStuNo + ".jpg");
    testsupport::writeFile(inFolder, "registration in folder");
    core::CEncrypt encrypt;
    exec("UPDATE student SET stu_picdir='A01', PhotoMark=?",
         {*core::RegistrationPhotoMark::make(encrypt, inFolder, kStuNo)});
    addPhoto(kStuNo, QStringLiteral("07-00000001.jpg"));
    auto upload = makeUpload();
    // With no card file: the photo is posted, judged, then a third tick finds nothing more.
    tick(*upload);
    tick(*upload);
    tick(*upload);
    ASSERT_EQ(script->posts.size(), 1);
    EXPECT_EQ(element(script->posts[0].xml, QStringLiteral("stat")), QStringLiteral("4"));

    testsupport::writeFile(inFolder, "changed in folder");
    // Setting the flag back to 0 makes the same upload pick the candidate again.
    exec("UPDATE student SET uploaded='0'");
    tick(*upload);
    tick(*upload);
    ASSERT_EQ(script->posts.size(), 2);
    EXPECT_EQ(element(script->posts[1].xml, QStringLiteral("stat")), QStringLiteral("-1"));
}

TEST_F(AutomaticUploadTest, MessagesAsTheServerReceivesThem)
{
    addPhotographed(kStuNo);
    addCard();
    addPhoto(kStuNo, QStringLiteral("07-00000001.jpg"));
    auto upload = makeUpload();
    tick(*upload);
    tick(*upload);
    ASSERT_EQ(script->posts.size(), 2);

    EXPECT_EQ(script->posts[0].url, kServer + kCardPath);
    // Fields come in fixed order, each on its own CRLF-ended line; ImageData carries the card
    // file's bytes in Base64.
    EXPECT_EQ(script->posts[0].xml,
              QStringLiteral("<?xml version='1.0' ?>\r\n<root>\r\n"
                             "<lcStuno>0101001</lcStuno>\r\n"
                             "<stuIdNo>110101199001011234</stuIdNo>\r\n"
                             "<clsno>S1</clsno>\r\n"
                             "<exmno>EX26</exmno>\r\n"
                             "<areano>A07</areano>\r\n"
                             "<testerno>3201</testerno>\r\n"
                             "<ImageData>Q0FSRA==</ImageData>\r\n"
                             "</root>\r\n"));

    core::CEncrypt encrypt;
    // Built the same way addPhoto built them, so the expected body can be filled in.
    const auto stamp = core::PhotoStamp::fromCheckCode(
        encrypt, *core::FileCheckCode(file(QStringLiteral("data/paizhao/S1/07-00000001.jpg"))), kStuNo, 4242);
    EXPECT_EQ(script->posts[1].url, kServer + kPhotoPath);
    // The photo time loses the zero padding of month and day, clipy keeps its decimal, and the
    // stat is 4 because every check passes.
    EXPECT_EQ(script->posts[1].xml,
              QStringLiteral("<?xml version='1.0' ?>\r\n<root>\r\n"
                             "<lcStuno>0101001</lcStuno>\r\n"
                             "<stat>4</stat>\r\n"
                             "<photoTime>2024-3-5 09:07:03</photoTime>\r\n"
                             "<photoName>07-00000001.jpg</photoName>\r\n"
                             "<clipx>120</clipx>\r\n"
                             "<clipy>45.5</clipy>\r\n"
                             "<stamp1>%1</stamp1>\r\n"
                             "<stamp2>%2</stamp2>\r\n"
                             "<clsno>S1</clsno>\r\n"
                             "<exmno>EX26</exmno>\r\n"
                             "<areano>A07</areano>\r\n"
                             "<testerno>3201</testerno>\r\n"
                             "<Similarity>87</Similarity>\r\n"
                             "<Mark_Similarity>1234</Mark_Similarity>\r\n"
                             "<ImageData>SlBFR0RBVEE=</ImageData>\r\n"
                             "</root>\r\n")
                  .arg(stamp->stamp1, stamp->stamp2));
}

TEST_F(AutomaticUploadTest, ANewPosterDropsTheRequestAndTheCandidateGoesOn)
{
    addPhotographed(kStuNo);
    addCard();
    addPhoto(kStuNo, QStringLiteral("07-00000001.jpg"));
    addPhoto(kStuNo, QStringLiteral("07-00000002.jpg"));
    auto upload = makeUpload();
    tick(*upload); // card
    tick(*upload); // first photo accepted below
    QString error;
    // Called directly, not through tick(), so no answer arrives and the second photo stays
    // Sending.
    ASSERT_EQ(upload->tick(&error), AutomaticUpload::TickResult::Going); // second photo under way
    ASSERT_EQ(script->posts.size(), 3);

    // The desk is activated (or closed and opened again): the request goes.
    ASSERT_TRUE(upload->prepare(&error));
    // Only the post still Sending is counted as aborted; the upload stays on the same candidate in
    // its photo phase.
    EXPECT_EQ(script->aborts, 1);
    EXPECT_TRUE(upload->photoPhase());
    // Two ticks post both photos again and the third judges the last one.
    tick(*upload);
    tick(*upload);
    tick(*upload);
    // The photos are sent again from the first; the card is not.
    EXPECT_EQ(postedPaths().mid(3), (QStringList{kPhotoPath, kPhotoPath}));
    EXPECT_EQ(element(script->posts[3].xml, QStringLiteral("photoName")), QStringLiteral("07-00000001.jpg"));
    EXPECT_EQ(uploaded(), QVariant(QStringLiteral("1")));
}

TEST_F(AutomaticUploadTest, SwitchOnNeedsEveryRegistrationRecordOnTheServer)
{
    auto upload = makeUpload();
    QString error;
    // With no candidates there is no pending registration record.
    EXPECT_EQ(upload->switchOnTest(&error), AutomaticUpload::SwitchOn::Allowed);
    addPhotographed(kStuNo);
    addPhotographed(QStringLiteral("0101002"), QStringLiteral("ID2"));
    exec("UPDATE student SET upBMUpload=NULL WHERE stu_no='0101002'");
    EXPECT_EQ(upload->switchOnTest(&error), AutomaticUpload::SwitchOn::Allowed) << "a Null does not block";
    exec("UPDATE student SET upBMUpload='0' WHERE stu_no=?", {kStuNo});
    // A single '0' among the candidates blocks switching on.
    EXPECT_EQ(upload->switchOnTest(&error), AutomaticUpload::SwitchOn::RegistrationPending);

    // The target: the current exam and area; without one the last stays.
    EXPECT_EQ(upload->serverUrl(), kServer);
    EXPECT_EQ(upload->exmNo(), QStringLiteral("EX26"));
    EXPECT_EQ(upload->areaNo(), QStringLiteral("A07"));
    exec("UPDATE exam SET exm_status=0");
    // No exam is current now, yet prepare() succeeds and keeps EX26 from before.
    ASSERT_TRUE(upload->prepare(&error));
    EXPECT_EQ(upload->exmNo(), QStringLiteral("EX26"));
}

// ---------------------------------------------------------------------------
// On the desk

class DeskUploadTest : public AutomaticUploadTest {
protected:
    void SetUp() override
    {
        AutomaticUploadTest::SetUp();
        addPhotographed(kStuNo);
        addCard();
        for (const char* name : {"07-00000001.jpg", "07-00000002.jpg", "07-00000003.jpg"})
            addPhoto(kStuNo, QString::fromLatin1(name));
        // Shared with every desk opened, so its counts and current candidate outlive a closed
        // desk.
        upload =
            std::make_shared<AutomaticUpload>(*context, [s = script] { return std::make_unique<ScriptedPoster>(s); });
    }

    std::unique_ptr<FrmPhoto> openDesk()
    {
        auto desk = std::make_unique<FrmPhoto>(*context, nullptr, upload);
        desk->setEnabledSessions({QStringLiteral("S1")});
        desk->show();
        EXPECT_TRUE(desk->isVisible());
        return desk;
    }

    void tickDesk(FrmPhoto& desk)
    {
        // The same order as tick(): the desk's own tick first, then the answer to what it posted.
        desk.UploadTick();
        if (script->current)
            script->current->arrive();
    }

    // Looked up by object name; null when the desk has no such child.
    static QCheckBox* checkUpDate(const FrmPhoto& d) { return d.findChild<QCheckBox*>(QStringLiteral("checkUpDate")); }
    static QTimer* Timer2(const FrmPhoto& d) { return d.findChild<QTimer*>(QStringLiteral("Timer2")); }
    static QLabel* Label6(const FrmPhoto& d) { return d.findChild<QLabel*>(QStringLiteral("Label6")); }

    std::shared_ptr<AutomaticUpload> upload;
};

TEST_F(DeskUploadTest, SwitchingOnNeedsTheRegistrationRecords)
{
    // Not photographed, only there for its NULL upBMUpload.
    exec("INSERT INTO student(stu_no, cls_no, stu_status, upBMUpload) VALUES('0101009','S1',1,NULL)");
    auto desk = openDesk();
    EXPECT_TRUE(checkUpDate(*desk)->isChecked()) << "a Null does not block";
    EXPECT_TRUE(Timer2(*desk)->isActive());
    // The desk ticks once a second while the box is checked.
    EXPECT_EQ(Timer2(*desk)->interval(), 1000);

    checkUpDate(*desk)->click();
    EXPECT_FALSE(Timer2(*desk)->isActive());

    exec("UPDATE student SET upBMUpload='0' WHERE stu_no='0101009'");
    MessageBox::clearShown();
    // Switching on with a pending record shows one information box and leaves the box unchecked
    // and the timer stopped.
    checkUpDate(*desk)->click();
    EXPECT_FALSE(checkUpDate(*desk)->isChecked());
    EXPECT_FALSE(Timer2(*desk)->isActive());
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].text, QStringLiteral("考生报名数据尚未上传到服务器，请上传数据后再使用此功能"));
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Information);
    EXPECT_EQ(MessageBox::shown()[0].title, QStringLiteral("Tolvarin"));

    // At the load the test is silent.
    desk.reset();
    MessageBox::clearShown();
    // The record is still '0', so the new desk starts switched off.
    auto again = openDesk();
    EXPECT_FALSE(checkUpDate(*again)->isChecked());
    EXPECT_FALSE(Timer2(*again)->isActive());
    EXPECT_TRUE(MessageBox::shown().isEmpty());
}

TEST_F(DeskUploadTest, Label6CountsFromTheTickAfterAndShowsTheLog)
{
    addPhotographed(QStringLiteral("0101002"), QStringLiteral("ID2"));
    addCard(QStringLiteral("ID2"));
    addPhoto(QStringLiteral("0101002"), QStringLiteral("07-00000020.jpg"));
    // The first candidate's card and three photos use four accepted replies; the fifth refuses
    // 0101002's card.
    script->replies = {answer(200), answer(200), answer(200), answer(200), answer(200, "重复")};
    auto desk = openDesk();
    MessageBox::clearShown();

    // Clicking the label with an empty log shows nothing.
    QTest::mouseClick(Label6(*desk), Qt::LeftButton);
    EXPECT_TRUE(MessageBox::shown().isEmpty());

    for (int t = 1; t <= 5; ++t)
        tickDesk(*desk);
    // The first candidate is finished after five ticks, yet Label6 still shows zero: the label
    // runs one tick behind the counts.
    EXPECT_EQ(uploaded(), QVariant(QStringLiteral("1")));
    EXPECT_EQ(Label6(*desk)->text(), QStringLiteral("成功：0,失败：0"));
    tickDesk(*desk); // the next candidate's card, refused
    EXPECT_EQ(Label6(*desk)->text(), QStringLiteral("成功：1,失败：0"));
    tickDesk(*desk);
    tickDesk(*desk);
    EXPECT_EQ(Label6(*desk)->text(), QStringLiteral("成功：1,失败：1"));

    // With a log the click shows its text with no icon.
    QTest::mouseClick(Label6(*desk), Qt::LeftButton);
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].text, QStringLiteral("0101002身份证照片上报出错。\r\n"));
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::None);
}

TEST_F(DeskUploadTest, ConnectionFailureOnTheDesk)
{
    // The card gets a 404; the second tick judges it, stops the timer, unchecks the box and shows
    // one message.
    script->replies = {answer(404)};
    auto desk = openDesk();
    ASSERT_TRUE(Timer2(*desk)->isActive());
    MessageBox::clearShown();
    tickDesk(*desk);
    tickDesk(*desk);
    EXPECT_FALSE(Timer2(*desk)->isActive());
    EXPECT_FALSE(checkUpDate(*desk)->isChecked());
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].text, QStringLiteral("服务器链接错误，无法自动上报！"));
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::None);
    EXPECT_EQ(uploaded(), QVariant(QStringLiteral("0")));
}

TEST_F(DeskUploadTest, UntickingStopsTheTicksAndKeepsTheState)
{
    auto desk = openDesk();
    tickDesk(*desk); // the card is posted and its answer arrives
    checkUpDate(*desk)->click();
    EXPECT_FALSE(Timer2(*desk)->isActive());
    // Switching off keeps the current candidate, so switching on again judges the card's answer
    // and posts the first photo.
    EXPECT_EQ(upload->stuNo(), kStuNo);
    checkUpDate(*desk)->click();
    EXPECT_TRUE(Timer2(*desk)->isActive());
    tickDesk(*desk);
    EXPECT_EQ(postedPaths(), (QStringList{kCardPath, kPhotoPath})) << "the answer is judged, the first photo follows";
}

TEST_F(DeskUploadTest, ADatabaseFailureInATickSwitchesOffWithItsDescription)
{
    auto desk = openDesk();
    // Renaming the table makes the tick's photo query fail.
    exec("ALTER TABLE photo RENAME TO photo_gone");
    MessageBox::clearShown();
    desk->UploadTick();
    EXPECT_FALSE(Timer2(*desk)->isActive());
    EXPECT_FALSE(checkUpDate(*desk)->isChecked());
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(MessageBox::shown()[0].text.contains(QStringLiteral("photo")))
        << MessageBox::shown()[0].text.toStdString();
    EXPECT_EQ(uploaded(), QVariant(QStringLiteral("0")));
    // A database failure is no refusal: nothing is counted, logged or posted.
    EXPECT_EQ(upload->failCount(), 0);
    EXPECT_TRUE(script->posts.isEmpty());
}

TEST_F(DeskUploadTest, ClosingTheDeskKeepsTheUploadAndDropsItsRequest)
{
    auto desk = openDesk();
    // Five ticks finish the first candidate; the sixth is past it.
    for (int t = 1; t <= 6; ++t)
        tickDesk(*desk);
    ASSERT_EQ(upload->okCount(), 1);
    addPhotographed(QStringLiteral("0101002"), QStringLiteral("ID2"));
    addCard(QStringLiteral("ID2"));
    addPhoto(QStringLiteral("0101002"), QStringLiteral("07-00000020.jpg"));
    // Posted but never answered, so destroying the desk aborts it.
    desk->UploadTick(); // the next card is under way
    desk.reset();
    EXPECT_EQ(script->aborts, 1);

    auto again = openDesk();
    // The new desk's first tick posts the card again, and Label6 shows the counts kept by the
    // shared upload.
    tickDesk(*again);
    EXPECT_EQ(Label6(*again)->text(), QStringLiteral("成功：1,失败：0"));
    EXPECT_EQ(postedPaths().last(), kCardPath) << "the card goes again";
}

// The whole way: the registered desk, the Qt poster and a loopback server.
TEST_F(AutomaticUploadTest, TheRegisteredDeskReportsToALoopbackServer)
{
    testsupport::LoopbackHttpServer server;
    // Every request gets 200 with an empty body, which counts as accepted.
    server.setDefaultReply({200, ""});
    context->settings.setValue(QStringLiteral("server/address"), server.baseUrl());
    addPhotographed(kStuNo);
    addCard();
    addPhoto(kStuNo, QStringLiteral("07-00000001.jpg"));
    addPhotographed(QStringLiteral("0101002"), QStringLiteral("ID2"));
    addPhoto(QStringLiteral("0101002"), QStringLiteral("07-00000020.jpg"));

    // Opened through the window registry with session S1, so the desk builds its own upload and
    // the Qt poster.
    desk::registerDeskWindows(context->windows);
    auto* desk = qobject_cast<FrmPhoto*>(context->windows.open(
        core::WindowName::Desk, true, {{FrmPhoto::SessionsArgument, QStringList{QStringLiteral("S1")}}}));
    ASSERT_TRUE(desk);
    auto* timer = desk->findChild<QTimer*>(QStringLiteral("Timer2"));
    ASSERT_TRUE(timer->isActive());
    // Faster ticks so two candidates finish well inside the 15-second wait.
    timer->setInterval(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return desk->automaticUpload().okCount() == 2; }, 15000));
    EXPECT_EQ(uploaded(), QVariant(QStringLiteral("1")));
    EXPECT_EQ(uploaded(QStringLiteral("0101002")), QVariant(QStringLiteral("1")));
    const auto requests = server.requests();
    // The first candidate sends card and photo; the second has no card file, so only its photo
    // goes.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].path, kCardPath.toUtf8());
    EXPECT_EQ(requests[1].path, kPhotoPath.toUtf8());
    EXPECT_EQ(requests[2].path, kPhotoPath.toUtf8());

    // Opened again, the desk goes on from the same counts.
    desk->close();
    // Runs pending deferred deletions before the desk is opened again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* reopened = qobject_cast<FrmPhoto*>(context->windows.open(core::WindowName::Desk, true));
    ASSERT_TRUE(reopened);
    // Opened without a sessions argument; one tick refreshes Label6.
    reopened->UploadTick();
    EXPECT_EQ(reopened->findChild<QLabel*>(QStringLiteral("Label6"))->text(), QStringLiteral("成功：2,失败：0"));
    reopened->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
