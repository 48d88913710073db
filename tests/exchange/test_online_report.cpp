/*
 * Drives exchange::OnlineReport against a scripted server and checks what reaches the server, what
 * the progress view records and the per-candidate flags. The fixture seeds sessions 01 and 02.
 * Each test then adds candidates and picture files, queues replies, runs a photo or verdict run
 * and inspects the received messages. Queued replies are consumed one per request, so their order
 * must follow the send order that sent() asserts; requests after the queue runs out get the
 * default reply, which setDefaultReply changes. flags() gives two numbers: the first turns 1 once
 * the registration record is accepted, the second once the candidate's photos go through.
 */
#include "support/reportrun/ReportRunFixture.h"

#include "core/reporting/XmlTransport.h"
#include "exchange/OnlineReport.h"
#include "exchange/SessionItems.h"

#include <QFile>
#include <gtest/gtest.h>

using core::ReportRunEnd;
using testsupport::ScriptedReply;

namespace {

class OnlineReportTest : public testsupport::ReportRunFixture {
protected:
    void SetUp() override
    {
        ReportRunFixture::SetUp();
        addSession(QStringLiteral("01"));
        addSession(QStringLiteral("02"));
    }

    // Defaults to session 01 with reUpload false, so candidates already flagged as reported are
    // skipped, as the second run in the first test shows.
    ReportRunEnd photoRun(bool reUpload = false, const QStringList& sessions = {QStringLiteral("01")})
    {
        exchange::OnlineReport report(db(), tree, context->settings, view);
        return report.photoRun(server.baseUrl(), sessions, reUpload);
    }

    ReportRunEnd verdictRun(const QStringList& sessions = {QStringLiteral("01")})
    {
        exchange::OnlineReport report(db(), tree, context->settings, view);
        return report.verdictRun(server.baseUrl(), sessions);
    }

    // A photographed candidate: registration photo with its mark, on-site photos with stamps.
    void addPhotographed(const QString& stuNo, int photos, Candidate c = {})
    {
        // stuNo always overrides the caller's value, while clsNo is kept, so the on-site photos
        // land in that session's folder, paizhao/<clsNo>/.
        c.stuNo = stuNo;
        addCandidate(c);
        addRegistrationPhoto(stuNo, stuNo + QStringLiteral(".jpg"));
        for (int i = 1; i <= photos; ++i)
            addOnsitePhoto(stuNo, c.clsNo, stuNo + QStringLiteral("_%1.jpg").arg(i));
    }

    // The stat of each photo record sent, by photo name.
    QMap<QString, QString> stats() const
    {
        QMap<QString, QString> result;
        for (const auto& m : received()) {
            if (m.page == "XMLupPhotoData.aspx")
                result.insert(m["photoName"], m["stat"]);
        }
        return result;
    }
};

TEST_F(OnlineReportTest, ACandidateWithThreePhotosGetsItsRecordThenEachPhoto)
{
    addPhotographed(QStringLiteral("0101"), 3, {.idNo = QStringLiteral("320101")});
    addSession(QStringLiteral("09"));
    addPhotographed(QStringLiteral("0901"), 1, {.clsNo = QStringLiteral("09")}); // session not chosen
    // The card picture is found by ID number, not student number, and is sent as ImageData; the
    // registration photo pic/0101.jpg is sent as ImageData1.
    writePicture(dataPath(QStringLiteral("cardPic/320101.jpg")), Qt::red);

    EXPECT_EQ(photoRun().message(), "数据上传完成");

    // One registration record, then one photo record per on-site photo; 0901 sends nothing because
    // session 09 is not among those chosen.
    EXPECT_EQ(sent(),
              QStringList({"XMLupBMData 0101", "XMLupPhotoData 0101", "XMLupPhotoData 0101", "XMLupPhotoData 0101"}));
    const auto messages = received();
    EXPECT_EQ(QByteArray::fromBase64(messages[0]["ImageData"].toLatin1()),
              testsupport::readFile(dataPath(QStringLiteral("cardPic/320101.jpg"))));
    EXPECT_EQ(QByteArray::fromBase64(messages[0]["ImageData1"].toLatin1()),
              testsupport::readFile(dataPath(QStringLiteral("pic/0101.jpg"))));
    QStringList names;
    for (int i = 1; i < 4; ++i)
        names.append(messages[i]["photoName"]);
    EXPECT_EQ(names, QStringList({"0101_1.jpg", "0101_2.jpg", "0101_3.jpg"}));
    const testsupport::ReceivedMessage& photo = messages[1];
    // The field order of the photo record is part of what the server receives, so it is asserted
    // as a whole.
    EXPECT_EQ(photo.names,
              QStringList({"lcStuno", "stat", "photoTime", "photoName", "clipx", "clipy", "stamp1", "stamp2", "clsno",
                           "exmno", "areano", "testerno", "Similarity", "Mark_Similarity", "ImageData"}));
    EXPECT_EQ(photo["stat"], "4");
    EXPECT_EQ(photo["photoTime"], "2011-3-5 08:07:09");
    EXPECT_EQ(photo["clipx"], "720");
    EXPECT_EQ(photo["stamp1"], "123456");
    EXPECT_EQ(photo["clsno"], "01");
    EXPECT_EQ(photo["exmno"], "2026A");
    EXPECT_EQ(photo["areano"], "3201");
    EXPECT_EQ(photo["testerno"], "3201001");
    EXPECT_EQ(photo["Similarity"], "88");
    EXPECT_EQ(photo["Mark_Similarity"], "5566");
    EXPECT_EQ(QByteArray::fromBase64(photo["ImageData"].toLatin1()),
              testsupport::readFile(dataPath(QStringLiteral("paizhao/01/0101_1.jpg"))));
    EXPECT_EQ(flags("0101"), "1/1");
    EXPECT_EQ(flags("0901"), "0/0");
    EXPECT_EQ(view.caption, "正在上报摄像认证数据");
    // Three steps, one per photo row of the chosen session.
    EXPECT_EQ(view.steps, 3);
    EXPECT_EQ(view.done, 3);
    EXPECT_EQ(view.prompts.first(), "正在上报考生数据......0101");

    // Reported: the next run finds nothing, unless asked to report again.
    const int before = server.requests().size();
    EXPECT_EQ(photoRun().message(), "所选场次不存在上报数据！");
    // A run that finds nothing to report sends no request at all.
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_EQ(photoRun(true).message(), "数据上传完成");
    // With reUpload the same four messages go out again despite the flags.
    EXPECT_EQ(server.requests().size(), before + 4);
}

TEST_F(OnlineReportTest, ARefusedRegistrationWithholdsThePhotosOfThatCandidateOnly)
{
    addPhotographed(QStringLiteral("0101"), 2, {.name = QStringLiteral("张三")});
    addPhotographed(QStringLiteral("0102"), 1, {.name = QStringLiteral("李四")});
    // Only the first request gets this reply: a 200 with a non-empty body counts as a refusal, and
    // its text is appended to the failure line.
    server.enqueueReply({200, "考生不存在"});

    EXPECT_EQ(photoRun().message(), "数据上传完成");

    EXPECT_EQ(sent(), QStringList({"XMLupBMData 0101", "XMLupBMData 0102", "XMLupPhotoData 0102"}));
    EXPECT_EQ(view.failures, QStringList({"考生【张三】的报名信息上传失败考生不存在"}));
    EXPECT_EQ(flags("0101"), "0/0");
    EXPECT_EQ(flags("0102"), "1/1");
    EXPECT_EQ(view.done, 3) << "the bar advances on every row";
}

TEST_F(OnlineReportTest, ARefusedPhotoLeavesTheCandidateForTheNextRun)
{
    addPhotographed(QStringLiteral("0101"), 2, {.name = QStringLiteral("张三")});
    server.enqueueReply({200, ""});
    // The registration is accepted through its empty body, and a photo then fails with HTTP 500.
    // The second flag therefore stays 0, and the next run without reUpload picks the candidate up
    // again.
    server.enqueueReply({500, ""});

    EXPECT_EQ(photoRun().message(), "数据上传完成");

    EXPECT_EQ(view.failures, QStringList({"考生【张三】的摄像信息上传失败HTTP 500"}));
    EXPECT_EQ(flags("0101"), "1/0");
    server.setDefaultReply({200, ""});
    EXPECT_EQ(photoRun().message(), "数据上传完成");
    EXPECT_EQ(flags("0101"), "1/1");
}

TEST_F(OnlineReportTest, PhotosThatTheirStampsDoNotProveAreSentWithMinusOne)
{
    addPhotographed(QStringLiteral("0101"), 1);                // intact
    addPhotographed(QStringLiteral("0102"), 1);                // on-site photo changed
    addPhotographed(QStringLiteral("0103"), 1);                // registration photo replaced
    addPhotographed(QStringLiteral("0104"), 1);                // registration photo gone
    addPhotographed(QStringLiteral("0105"), 1);                // stamp2 missing
    addPhotographed(QStringLiteral("0106"), 1, {.status = 3}); // mark empty
    // Each change breaks one link that the stamps bind: the on-site picture, the registration
    // picture, the stamp itself or the stored mark.
    writePicture(dataPath(QStringLiteral("paizhao/01/0102_1.jpg")), Qt::yellow);
    writePicture(dataPath(QStringLiteral("pic/0103.jpg")), Qt::yellow);
    QFile::remove(dataPath(QStringLiteral("pic/0104.jpg")));
    exec(QStringLiteral("UPDATE photo SET stamp2=NULL WHERE stu_no='0105'"));
    exec(QStringLiteral("UPDATE student SET PhotoMark='' WHERE stu_no='0106'"));

    EXPECT_EQ(photoRun().message(), "数据上传完成");

    const QMap<QString, QString> expected = {{"0101_1.jpg", "4"},  {"0102_1.jpg", "-1"}, {"0103_1.jpg", "-1"},
                                             {"0104_1.jpg", "-1"}, {"0105_1.jpg", "-1"}, {"0106_1.jpg", "-1"}};
    // Unproven photos are still sent, but with stat -1 in place of the candidate's status.
    EXPECT_EQ(stats(), expected);
    // The stored statuses still read 4 for the five defaults and 3 for 0106, so -1 appears only in
    // the sent records.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT group_concat(stu_status) FROM (SELECT stu_status FROM student ORDER BY stu_no)")),
        "4,4,4,4,4,3");
    EXPECT_EQ(flags("0104"), "1/1") << "the candidate after a missing registration photo is still reported";
}

TEST_F(OnlineReportTest, EveryCandidateGetsItsOwnRegistrationWhateverItsIdNumber)
{
    addPhotographed(QStringLiteral("0101"), 1); // no ID number, sorted first
    addPhotographed(QStringLiteral("0102"), 1, {.idNo = QStringLiteral("3201")});
    addPhotographed(QStringLiteral("0103"), 2, {.idNo = QStringLiteral("3201")}); // shares it with 0102
    addPhotographed(QStringLiteral("0104"), 1, {.uploaded = {}});                 // never flagged
    // In send order: 0101's record and photo are accepted, 0102's record is refused as a duplicate
    // ID, and every later request gets the default reply.
    server.enqueueReply({200, ""});
    server.enqueueReply({200, ""});
    server.enqueueReply({200, "重复的身份证号"});

    EXPECT_EQ(photoRun().message(), "数据上传完成");

    // 0103 sends its own record although it shares 0102's ID number, while 0102's photo is
    // withheld after its refusal.
    EXPECT_EQ(sent(),
              QStringList({"XMLupBMData 0101", "XMLupPhotoData 0101", "XMLupBMData 0102", "XMLupBMData 0103",
                           "XMLupPhotoData 0103", "XMLupPhotoData 0103", "XMLupBMData 0104", "XMLupPhotoData 0104"}));
    EXPECT_EQ(flags("0101"), "1/1");
    EXPECT_EQ(flags("0102"), "0/0");
    EXPECT_EQ(flags("0103"), "1/1");
    // A null uploaded flag is treated as not yet reported.
    EXPECT_EQ(flags("0104"), "1/1");
}

TEST_F(OnlineReportTest, PhotosWithoutAFileAreSkippedSilently)
{
    addPhotographed(QStringLiteral("0101"), 2);
    addCandidate({.stuNo = QStringLiteral("0102")}); // no photo at all
    QFile::remove(dataPath(QStringLiteral("paizhao/01/0101_1.jpg")));
    // A stored name reaching out of the folder counts as a missing file.
    testsupport::writeFile(dataPath(QStringLiteral("paizhao/secret.jpg")), "not for the server");
    // The inserted row names ../secret.jpg, which would reach outside paizhao/01; it must be
    // skipped like the removed file.
    exec(QStringLiteral(
        "INSERT INTO photo(stu_no, photo_time, photo_name) VALUES('0101', '2011-03-05 09:00:00', '../secret.jpg')"));

    EXPECT_EQ(photoRun().message(), "数据上传完成");

    EXPECT_EQ(sent(), QStringList({"XMLupBMData 0101", "XMLupPhotoData 0101", "XMLupBMData 0102"}));
    EXPECT_TRUE(view.failures.isEmpty());
    // Four rows: the three photo rows of 0101 plus one for 0102, which has no photo but still
    // counts.
    EXPECT_EQ(view.done, 4);
    EXPECT_EQ(flags("0101"), "1/1");
    EXPECT_EQ(flags("0102"), "1/0") << "a candidate without photos stays unreported";
}

TEST_F(OnlineReportTest, SessionCodesAreBoundNotSpliced)
{
    // The quote in this session code would break a query that splices it into the SQL text.
    addSession(QStringLiteral("0'3"));
    addPhotographed(QStringLiteral("0301"), 1, {.clsNo = QStringLiteral("0'3")});
    addPhotographed(QStringLiteral("0101"), 1);

    EXPECT_EQ(photoRun(false, {QStringLiteral("0'3")}).message(), "数据上传完成");
    EXPECT_EQ(sent(), QStringList({"XMLupBMData 0301", "XMLupPhotoData 0301"}));

    // Only sessions holding photos are listed, so 02 from SetUp is absent, and 0'3 comes back
    // intact.
    const auto sessions = exchange::sessionsWithPhotos(db(), nullptr);
    ASSERT_TRUE(sessions);
    EXPECT_EQ(*sessions, QStringList({"01", "0'3"}));
}

TEST_F(OnlineReportTest, AFileThatCannotBeReadEndsTheRunAndKeepsEarlierFlags)
{
    addPhotographed(QStringLiteral("0101"), 1);
    addPhotographed(QStringLiteral("0102"), 1);
    addPhotographed(QStringLiteral("0103"), 1);
    // A zero-byte file counts as unreadable, not missing. Unlike the removed files elsewhere, it
    // ends the run right after 0102's registration.
    testsupport::writeFile(dataPath(QStringLiteral("paizhao/01/0102_1.jpg")), QByteArray());

    const ReportRunEnd end = photoRun();

    EXPECT_EQ(end.kind, ReportRunEnd::Kind::Failed);
    EXPECT_TRUE(end.message().startsWith("数据上传出错，错误：")) << end.message().toStdString();
    EXPECT_EQ(sent(), QStringList({"XMLupBMData 0101", "XMLupPhotoData 0101", "XMLupBMData 0102"}));
    // Flags set before the failure are kept.
    EXPECT_EQ(flags("0101"), "1/1");
    EXPECT_FALSE(view.shown);
}

TEST_F(OnlineReportTest, TheVerdictRunSendsSuspectedAndSubstituteCandidatesOnly)
{
    // Only statuses 3 and 2 qualify, so 0103 and 0105 are skipped; 0201 qualifies but lies in
    // session 02, which is not chosen.
    addCandidate({.stuNo = QStringLiteral("0101"), .status = 3});
    addCandidate({.stuNo = QStringLiteral("0102"), .status = 2});
    addCandidate({.stuNo = QStringLiteral("0103"), .status = 0});
    addCandidate({.stuNo = QStringLiteral("0104"), .name = QStringLiteral("赵六"), .status = 3});
    addCandidate({.stuNo = QStringLiteral("0105"), .status = -1});
    addCandidate({.stuNo = QStringLiteral("0201"), .clsNo = QStringLiteral("02"), .status = 2});
    server.enqueueReply({200, ""});
    server.enqueueReply({200, ""});
    // The third request, 0104's, is refused, and the refusal text ends its failure line.
    server.enqueueReply({200, "拒收"});

    EXPECT_EQ(verdictRun().message(), "数据上传完成");

    EXPECT_EQ(sent(), QStringList({"XMLYTData 0101", "XMLYTData 0102", "XMLYTData 0104"}));
    QStringList stats;
    for (const auto& m : received())
        stats.append(m["stat"]);
    EXPECT_EQ(stats, QStringList({"3", "2", "3"}));
    EXPECT_EQ(view.failures, QStringList({"考生【赵六】数据上传失败。拒收"}));
    EXPECT_EQ(view.caption, "正在上报疑似或者替考数据");
    // The verdict run sets neither upload flag on any candidate.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM student WHERE upBMUpload<>'0' OR uploaded<>'0'")), 0);

    // Session 09 has no candidates, but 02 supplies 0201, so the run completes; 09 alone yields
    // the no-data message.
    EXPECT_EQ(verdictRun({QStringLiteral("02"), QStringLiteral("09")}).message(), "数据上传完成");
    EXPECT_EQ(verdictRun({QStringLiteral("09")}).message(), "所选场次不存在符合要求的上报数据！");
}

TEST_F(OnlineReportTest, MarkupInValuesReachesTheServerUnchanged)
{
    addPhotographed(QStringLiteral("0101"), 1, {.name = QStringLiteral("张<三>&李")});
    exec(QStringLiteral("UPDATE student SET Explain='a<b & c>d' WHERE stu_no='0101'"));

    photoRun();

    const auto messages = received();
    ASSERT_FALSE(messages.isEmpty());
    // Values are escaped when sent, so the message parses as XML and decodes back to the raw text.
    EXPECT_TRUE(messages[0].wellFormed) << messages[0].parseError.toStdString();
    EXPECT_EQ(messages[0]["stu_name"], "张<三>&李");
    EXPECT_EQ(messages[0]["Explain"], "a<b & c>d");
}

TEST_F(OnlineReportTest, WithoutAServerEveryMessageFailsAndTheRunEndsInError)
{
    addPhotographed(QStringLiteral("0101"), 1, {.name = QStringLiteral("张三")});
    // The refusing port gives a base URL where every request fails at the transport level.
    testsupport::RefusingPort refusing;
    exchange::OnlineReport report(db(), tree, context->settings, view);

    const ReportRunEnd end = report.photoRun(refusing.baseUrl(), {QStringLiteral("01")}, false);

    // There is only one failure line: a transport failure ends the run at the first message,
    // unlike a refusal carried in the reply body.
    EXPECT_EQ(view.failures, QStringList({"考生【张三】的报名信息上传失败" + core::TransportFailureReply}));
    EXPECT_EQ(end.message(), "数据上传出错，错误：" + core::TransportFailureReply);
    // The failed registration leaves both flags at 0.
    EXPECT_EQ(flags("0101"), "0/0");
}

} // namespace
