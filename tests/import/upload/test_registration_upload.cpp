/*
 * Tests the upload of candidates' registrations to a report server, both directly through
 * uploadRegistrations and through the import form's cmdUploadData button. ReportRunFixture
 * supplies the database, a local scripted server that answers in the order replies were queued,
 * and a view that records the caption, prompts, step counts and failure messages. Each test seeds
 * sessions, candidates and photos, runs the upload and then checks the requests sent, the parsed
 * XML bodies, the run's end message and each candidate's flags. flags() gives two values joined by
 * '/'; the first becomes 1 once a candidate's upload is accepted.
 */
#include "support/reportrun/ReportRunFixture.h"

#include "core/busy/BusyRun.h"
#include "core/reporting/XmlTransport.h"
#include "import/RegistrationUpload.h"
#include "import/ui/FrmImport.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using core::MessageBox;
using core::ReportRunEnd;
using testsupport::ScriptedReply;

namespace {

class RegistrationUploadTest : public testsupport::ReportRunFixture {
protected:
    // Runs against the fixture's database and tree with the view given, so tests can read what the
    // run showed once it returns.
    ReportRunEnd upload(const QString& base) { return importer::uploadRegistrations(db(), tree, base, 10s, view); }
};

TEST_F(RegistrationUploadTest, SendsEveryCandidateInExamNumberOrderWithItsPhoto)
{
    addSession(QStringLiteral("01"));
    addCandidate({.stuNo = QStringLiteral("0103"), .name = QStringLiteral("王五")});
    addCandidate({.stuNo = QStringLiteral("0101"), .name = QStringLiteral("张&<三"), .idNo = QStringLiteral("320101")});
    addCandidate({.stuNo = QStringLiteral("0102"), .name = QStringLiteral("李四"), .uploaded = {}});
    addRegistrationPhoto(QStringLiteral("0101"), QStringLiteral("0101.jpg"), QStringLiteral("A01"));
    addRegistrationPhoto(QStringLiteral("0102"), QStringLiteral("0102.jpg"));
    exec(QStringLiteral("UPDATE student SET upBMUpload='1' WHERE stu_no='0102'"));
    // 0103 has no stu_pic: nothing of the photo folder goes with it.
    const QString cardPhoto = dataPath(QStringLiteral("cardPic/320101.jpg"));
    writePicture(cardPhoto);

    // Candidates were added as 0103, 0101, 0102 but must be sent in exam-number order. 0102 is
    // sent even though its upBMUpload is already '1'. There is one prompt and one step per
    // candidate.
    const ReportRunEnd end = upload(server.baseUrl());

    EXPECT_EQ(end.message(), "数据上传完成");
    EXPECT_EQ(sent(), QStringList({"XMLupBMData 0101", "XMLupBMData 0102", "XMLupBMData 0103"}));
    EXPECT_EQ(view.prompts,
              QStringList({"正在上报考生报名数据......0101", "正在上报考生报名数据......0102",
                           "正在上报考生报名数据......0103"}));
    EXPECT_EQ(view.caption, "正在上报考生报名数据");
    EXPECT_EQ(view.steps, 3);
    EXPECT_EQ(view.done, 3);
    EXPECT_FALSE(view.shown);

    const auto messages = received();
    ASSERT_EQ(messages.size(), 3);
    const testsupport::ReceivedMessage& first = messages[0];
    EXPECT_TRUE(first.wellFormed) << first.parseError.toStdString();
    // The body of 0101 has 27 named fields. "张&<三" must parse back intact, so the name is escaped
    // in the XML. ImageData1 carries the photo from pic/<stu_picdir>/, or straight from pic/ when
    // there is no folder (0102). ImageData stays empty even though a card photo exists for 320101.
    EXPECT_EQ(first.names.size(), 27);
    EXPECT_EQ(first["stu_name"], "张&<三");
    EXPECT_EQ(first["stu_enabled"], "True");
    EXPECT_EQ(first["stu_status"], "4");
    EXPECT_EQ(first["stu_seat"], "7");
    EXPECT_EQ(first["stu_picdir"], "A01");
    EXPECT_EQ(first["testername"], "第一中学考点");
    EXPECT_EQ(first["areano"], "3201");
    EXPECT_EQ(first["exmno"], "2026A");
    EXPECT_EQ(first["stu_email"], "");
    EXPECT_EQ(QByteArray::fromBase64(first["ImageData1"].toLatin1()),
              testsupport::readFile(dataPath(QStringLiteral("pic/A01/0101.jpg"))));
    EXPECT_EQ(first["ImageData"], "") << "the upload never sends the card photo";
    EXPECT_EQ(QByteArray::fromBase64(messages[1]["ImageData1"].toLatin1()),
              testsupport::readFile(dataPath(QStringLiteral("pic/0102.jpg"))));
    EXPECT_EQ(messages[2]["ImageData1"], "");

    for (const char* stuNo : {"0101", "0102", "0103"})
        EXPECT_EQ(flags(stuNo).section(u'/', 0, 0), "1") << stuNo;
}

TEST_F(RegistrationUploadTest, ARefusedCandidateGetsItsBoxAndTheRunGoesOn)
{
    addSession(QStringLiteral("01"));
    addCandidate({.stuNo = QStringLiteral("0101"), .name = QStringLiteral("张三")});
    addCandidate({.stuNo = QStringLiteral("0102"), .name = QStringLiteral("李四")});
    addCandidate({.stuNo = QStringLiteral("0103"), .name = QStringLiteral("王五")});
    addCandidate({.stuNo = QStringLiteral("0104"), .name = QStringLiteral("赵六")});
    // The replies answer the four candidates in order. Only the empty 200 counts as accepted. A
    // 200 with text, the 404 and the 500 each add a failure that ends with the body, or with "HTTP
    // 500" when the body is empty. The run still completes, and only 0101's flag is set.
    server.enqueueReply({200, ""});
    server.enqueueReply({200, "考生不存在"});
    server.enqueueReply({404, "<html>Not Found</html>"});
    server.enqueueReply({500, ""});

    const ReportRunEnd end = upload(server.baseUrl());

    EXPECT_EQ(
        view.failures,
        QStringList({"考生【李四】的报名信息上传失败考生不存在", "考生【王五】的报名信息上传失败<html>Not Found</html>",
                     "考生【赵六】的报名信息上传失败HTTP 500"}));
    EXPECT_EQ(end.message(), "数据上传完成") << "refusals are the server's answers, not failures of the run";
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_EQ(flags("0101"), "1/0");
    for (const char* stuNo : {"0102", "0103", "0104"})
        EXPECT_EQ(flags(stuNo), "0/0") << stuNo;
}

TEST_F(RegistrationUploadTest, UnsafePhotoNamesSendNoPhoto)
{
    addSession(QStringLiteral("01"));
    // A folder of "..", a name containing "../" and an absolute Windows folder each leave
    // ImageData1 empty, while the candidate is still sent.
    addCandidate(
        {.stuNo = QStringLiteral("0101"), .stuPic = QStringLiteral("StuDB.dat"), .stuPicDir = QStringLiteral("..")});
    addCandidate({.stuNo = QStringLiteral("0102"), .stuPic = QStringLiteral("../StuDB.dat")});
    addCandidate(
        {.stuNo = QStringLiteral("0103"), .stuPic = QStringLiteral("x.jpg"), .stuPicDir = QStringLiteral("C:\\data")});

    EXPECT_EQ(upload(server.baseUrl()).message(), "数据上传完成");

    const auto messages = received();
    ASSERT_EQ(messages.size(), 3);
    for (const auto& message : messages)
        EXPECT_EQ(message["ImageData1"], "") << message["stu_no"].toStdString();
}

TEST_F(RegistrationUploadTest, APhotoThatCannotBeReadEndsTheRun)
{
    addSession(QStringLiteral("01"));
    addCandidate({.stuNo = QStringLiteral("0101")});
    addCandidate({.stuNo = QStringLiteral("0102"), .stuPic = QStringLiteral("0102.jpg")});
    addCandidate({.stuNo = QStringLiteral("0103")});
    // An empty photo file ends the whole run. The reason names the file. 0102 and 0103 are never
    // sent, while 0101, sent before, keeps its flag.
    testsupport::writeFile(dataPath(QStringLiteral("pic/0102.jpg")), QByteArray());

    const ReportRunEnd end = upload(server.baseUrl());

    EXPECT_EQ(end.kind, ReportRunEnd::Kind::Failed);
    EXPECT_TRUE(end.message().startsWith("数据上传出错，错误：")) << end.message().toStdString();
    EXPECT_TRUE(end.message().contains("0102.jpg")) << end.message().toStdString();
    EXPECT_EQ(sent(), QStringList({"XMLupBMData 0101"}));
    EXPECT_EQ(flags("0101"), "1/0");
    EXPECT_FALSE(view.shown);
}

TEST_F(RegistrationUploadTest, WithoutAServerEveryCandidateFailsAndTheRunEndsInError)
{
    addSession(QStringLiteral("01"));
    addCandidate({.stuNo = QStringLiteral("0101"), .name = QStringLiteral("张三")});
    addCandidate({.stuNo = QStringLiteral("0102"), .name = QStringLiteral("李四")});
    // No server listens here. Each candidate gets a failure carrying TransportFailureReply, and
    // unlike the server's refusals, the run itself ends in error with that same text.
    testsupport::RefusingPort refusing;

    const ReportRunEnd end = upload(refusing.baseUrl());

    EXPECT_EQ(view.failures,
              QStringList({"考生【张三】的报名信息上传失败" + core::TransportFailureReply,
                           "考生【李四】的报名信息上传失败" + core::TransportFailureReply}));
    EXPECT_EQ(end.message(), "数据上传出错，错误：" + core::TransportFailureReply);
    EXPECT_EQ(flags("0101"), "0/0");
}

TEST_F(RegistrationUploadTest, NoCandidates)
{
    // With no session or candidate, the run ends with its own message and sends nothing.
    EXPECT_EQ(upload(server.baseUrl()).message(), "未找到可上报的数据");
    EXPECT_TRUE(server.requests().isEmpty());
}

class ImportFormUploadTest : public testsupport::ReportRunFixture {
protected:
    // A fresh form is built for each click, and recorded boxes are cleared first. By the time
    // click returns, the form must not be running and the button must be enabled again.
    void click()
    {
        importer::FrmImport form(*context);
        MessageBox::clearShown();
        form.findChild<QPushButton*>(QStringLiteral("cmdUploadData"))->click();
        EXPECT_FALSE(form.running());
        EXPECT_TRUE(form.findChild<QPushButton*>(QStringLiteral("cmdUploadData"))->isEnabled());
    }

    QStringList boxes() const
    {
        QStringList list;
        for (const MessageBox::Shown& shown : MessageBox::shown())
            list.append(shown.title + u'|' + shown.text);
        return list;
    }
};

TEST_F(ImportFormUploadTest, TheButtonAsksForTheAddressTestsTheServerAndUploads)
{
    // The saved server address becomes the input box's default text, but the queued answer is the
    // test server's address. A connection test with no exam number goes before the upload.
    context->settings.setValue(QString::fromLatin1(core::DeploymentSettings::ServerAddress),
                               QStringLiteral("http://report.example"));
    addSession(QStringLiteral("01"));
    addCandidate({.stuNo = QStringLiteral("0101")});
    core::InputBox::clearShown();
    core::InputBox::queueAnswer(server.baseUrl());

    click();

    ASSERT_EQ(core::InputBox::shown().size(), 1);
    EXPECT_EQ(core::InputBox::shown()[0].title, "请输入数据上传地址");
    EXPECT_EQ(core::InputBox::shown()[0].defaultText, "http://report.example");
    EXPECT_EQ(sent(), QStringList({"XMLTestConnect ", "XMLupBMData 0101"}));
    EXPECT_EQ(boxes(), QStringList({"数据上报|数据上传完成"}));
    EXPECT_EQ(flags("0101"), "1/0");
}

TEST_F(ImportFormUploadTest, NoAddressOrAFailedServerTestSendsNothing)
{
    addSession(QStringLiteral("01"));
    addCandidate({.stuNo = QStringLiteral("0101")});

    // Cancelling the address box shows a box asking for a server address and sends nothing.
    core::InputBox::queueCancel();
    click();
    EXPECT_EQ(boxes(), QStringList({"服务器测试|请输入服务器地址"}));
    EXPECT_TRUE(server.requests().isEmpty());

    {
        // While another BusyRun is alive, the click neither asks for an address nor shows any box.
        core::BusyRun other(QStringLiteral("数据导出"));
        core::InputBox::clearShown();
        click();
        EXPECT_TRUE(core::InputBox::shown().isEmpty()) << "another long run holds the place";
        EXPECT_TRUE(boxes().isEmpty());
    }

    // A connection test answered with this text counts as failed: only the test request is sent,
    // and the candidate's flag stays 0/0.
    server.enqueueReply({200, "Q服务暂停"});
    core::InputBox::queueAnswer(server.baseUrl());
    click();
    EXPECT_EQ(boxes(), QStringList({"服务器测试|服务器连接失败，请确定网络正常，然后再试！"}));
    EXPECT_EQ(sent(), QStringList({"XMLTestConnect "}));
    EXPECT_EQ(flags("0101"), "0/0");
}

} // namespace
