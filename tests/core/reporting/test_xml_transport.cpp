#include "core/reporting/CurlXmlPoster.h"
#include "core/reporting/ReportMessages.h"
#include "core/reporting/XmlExchange.h"
#include "core/reporting/XmlTransport.h"
#include "core/settings/DeploymentSettings.h"
#include "support/httpserver/LoopbackHttpServer.h"
#include "support/test_support.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace core;
using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;
using testsupport::ScriptedReply;

namespace {

QString registrationMessage()
{
    XMLupBMData m;
    m.stu_no = "0101001";
    m.stu_name = "张三&李四";
    m.stu_enabled = true;
    return m.text();
}

TEST(XmlTransportTest, PostsTheMessageAsTextXml)
{
    LoopbackHttpServer server;
    const QString message = registrationMessage();
    const XmlReply reply = PostXmlRequest(XMLupBMData::url(server.baseUrl()), message, 10s);

    EXPECT_TRUE(reply.accepted());
    EXPECT_EQ(reply.httpStatus, 200);
    EXPECT_EQ(reply.text, "");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/InteractData/XMLupBMData.aspx");
    EXPECT_EQ(requests[0].header("Content-Type"), "text/xml");
    EXPECT_EQ(requests[0].body, message.toUtf8());
}

TEST(XmlTransportTest, AcceptanceNeedsStatus200AndAnEmptyBody)
{
    const struct {
        const char* what;
        ScriptedReply scripted;
        bool accepted;
        QString text;
        bool serverTestPasses;
    } cases[] = {
        {"200 empty", {200, ""}, true, "", true},
        {"200 refusal", {200, "考生不存在"}, false, "考生不存在", true},
        {"500 empty", {500, ""}, false, "", true},
        {"500 error page", {500, "<html>Server Error</html>"}, false, "<html>Server Error</html>", true},
        {"404 page", {404, "Not Found"}, false, "Not Found", true},
        {"400 page", {400, "Bad Request"}, false, "Bad Request", true},
        {"401 page", {401, "Unauthorized"}, false, "Unauthorized", true},
        {"418 page", {418, "teapot"}, false, "teapot", true},
        {"502 page", {502, "Bad Gateway"}, false, "Bad Gateway", true},
        {"server text beginning with Q", {200, "Query failed"}, false, "Query failed", false},
    };
    LoopbackHttpServer server;
    for (const auto& c : cases) {
        server.enqueueReply(c.scripted);
        const XmlReply reply = PostXmlRequest(XMLYTData::url(server.baseUrl()), XMLYTData().text(), 10s);
        EXPECT_TRUE(reply.answered) << c.what;
        EXPECT_EQ(reply.httpStatus, c.scripted.status) << c.what;
        EXPECT_EQ(reply.accepted(), c.accepted) << c.what;
        EXPECT_EQ(reply.text, c.text) << c.what;
        EXPECT_EQ(serverTestPassed(reply.text), c.serverTestPasses) << c.what;
    }
    EXPECT_EQ(server.requests().size(), std::size(cases));
}

TEST(XmlTransportTest, SendXmlRequestGivesTheReplyText)
{
    LoopbackHttpServer server;
    server.enqueueReply({200, "重复上报"});
    EXPECT_EQ(SendXmlRequest(XMLupPhotoData::url(server.baseUrl()), XMLupPhotoData().text(), 10s), "重复上报");
    server.enqueueReply({503, "busy"});
    // An address typed with a trailing slash still reaches the page.
    EXPECT_TRUE(
        serverTestPassed(SendXmlRequest(XMLTestConnect::url(server.baseUrl() + "/"), XMLTestConnect().text(), 10s)));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[1].path.endsWith("/InteractData/XMLTestConnect.aspx"));
}

TEST(XmlTransportTest, NoServerGivesTheFailureText)
{
    const testsupport::RefusingPort refusing;
    const XmlReply reply = PostXmlRequest(XMLTestConnect::url(refusing.baseUrl()), XMLTestConnect().text(), 10s);
    EXPECT_FALSE(reply.answered);
    EXPECT_EQ(reply.httpStatus, 0);
    EXPECT_EQ(reply.text, TransportFailureReply);
    EXPECT_EQ(reply.text, QStringLiteral("Q错误：网络故障或交互异常。"));
    EXPECT_FALSE(serverTestPassed(reply.text));
    EXPECT_FALSE(reply.accepted());
}

TEST(XmlTransportTest, SlowServerTimesOut)
{
    LoopbackHttpServer server;
    server.enqueueReply({200, "", 5s});
    const XmlReply reply = PostXmlRequest(XMLTestConnect::url(server.baseUrl()), XMLTestConnect().text(), 200ms);
    EXPECT_FALSE(reply.answered);
    EXPECT_EQ(reply.text, TransportFailureReply);
}

TEST(XmlTransportTest, RefusedBeforeSending)
{
    LoopbackHttpServer server;
    const QString hostPort = server.baseUrl().mid(QStringLiteral("http://").size());
    const struct {
        const char* what;
        QString url;
        QString xml;
    } cases[] = {
        {"ftp address", "ftp://" + hostPort + XMLTestConnect::Path, XMLTestConnect().text()},
        {"file address", QStringLiteral("file:///etc/passwd"), XMLTestConnect().text()},
        {"no scheme", hostPort + XMLTestConnect::Path, XMLTestConnect().text()},
        {"empty address", QString(), XMLTestConnect().text()},
        {"character XML does not allow", XMLupBMData::url(server.baseUrl()),
         [] {
             XMLupBMData m;
             m.stu_name = QStringLiteral("bad\x01name");
             return m.text();
         }()},
        {"not XML", XMLTestConnect::url(server.baseUrl()), QStringLiteral("serverS=123")},
        {"empty message", XMLTestConnect::url(server.baseUrl()), QString()},
    };
    for (const auto& c : cases) {
        const XmlReply reply = PostXmlRequest(c.url, c.xml, 10s);
        EXPECT_EQ(reply.text, TransportFailureReply) << c.what;
        EXPECT_FALSE(reply.answered) << c.what;
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(XmlTransportTest, UnverifiedCertificateIsRefused)
{
    LoopbackHttpServer server(testsupport::dataPath(QStringLiteral("core/reporting/loopback-cert.pem")),
                              testsupport::dataPath(QStringLiteral("core/reporting/loopback-key.pem")));
    ASSERT_TRUE(server.baseUrl().startsWith(QStringLiteral("https://")));
    // The failure names its reason for the operator, and the server test
    // still fails on it.
    const XmlReply reply = PostXmlRequest(XMLTestConnect::url(server.baseUrl()), XMLTestConnect().text(), 10s);
    EXPECT_EQ(reply.text, QStringLiteral("Q错误：网络故障或交互异常：服务器证书不受信任。"));
    EXPECT_FALSE(reply.answered);
    EXPECT_FALSE(serverTestPassed(reply.text));
    CurlXmlPoster poster(10s);
    poster.post(XMLTestConnect::url(server.baseUrl()), XMLTestConnect().text());
    ASSERT_TRUE(QTest::qWaitFor([&] { return poster.state() == XmlPoster::State::Done; }, 20000));
    EXPECT_EQ(poster.responseText(), reply.text);
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing is sent over an unverified connection";

    // The same server once its certificate is trusted: the refusal above was
    // the verification, not a broken TLS set-up.
    xmlexchange::setCertificateAuthorities(testsupport::dataPath(QStringLiteral("core/reporting/loopback-cert.pem")));
    const XmlReply trusted = PostXmlRequest(XMLTestConnect::url(server.baseUrl()), XMLTestConnect().text(), 10s);
    xmlexchange::setCertificateAuthorities({});
    EXPECT_TRUE(trusted.accepted()) << trusted.text.toStdString();
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(XmlTransportTest, TimeoutSetting)
{
    const struct {
        const char* value;
        std::chrono::milliseconds expected;
    } cases[] = {
        {nullptr, 30s},
        {"5", 5s},
        {" 120 ", 120s},
        {"0", 30s},
        {"-3", 30s},
        {"soon", 30s},
        {"1", 1s},
        {"600", 10min},
        // Longer than the timer can count would mean no time-out at all.
        {"601", 10min},
        {"2147484", 10min},
        {"99999999999999999999999", 10min},
    };
    for (const auto& c : cases) {
        DeploymentSettings settings;
        if (c.value)
            settings.setValue(DeploymentSettings::ServerTimeoutSeconds, QString::fromLatin1(c.value));
        EXPECT_EQ(transportTimeout(settings), c.expected) << (c.value ? c.value : "absent");
    }
}

} // namespace
