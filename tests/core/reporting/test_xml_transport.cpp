/*
 * Checks the XML reporting transport against a loopback HTTP(S) server that records every request
 * and answers with scripted replies. PostXmlRequest returns an XmlReply whose answered, httpStatus
 * and text fields the tests read, SendXmlRequest gives only the text, and serverTestPassed judges
 * a text by itself. Invalid requests, unreachable or slow servers and refused TLS certificates all
 * end in the transport failure text, and the server sees no request for them. The certificate test
 * sets process-wide certificate authorities and restores them with a scope guard, and the last
 * test derives the time-out from deployment settings.
 */
#include "core/reporting/CurlXmlPoster.h"
#include "core/reporting/ReportMessages.h"
#include "core/reporting/XmlExchange.h"
#include "core/reporting/XmlTransport.h"
#include "core/settings/DeploymentSettings.h"
#include "support/httpserver/LoopbackHttpServer.h"
#include "support/httpserver/TestCertificates.h"
#include "support/test_support.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace core;
using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;
using testsupport::ScriptedReply;

namespace {

// The name carries an ampersand, which XML text cannot hold as it is, so the byte-for-byte body
// check below also covers whatever escaping text() performs.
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
    // No reply is enqueued, so the server gives its default answer, which the expectations below
    // show to be status 200 with an empty body.
    const XmlReply reply = PostXmlRequest(XMLupBMData::url(server.baseUrl()), message, 10s);

    EXPECT_TRUE(reply.accepted());
    EXPECT_EQ(reply.httpStatus, 200);
    EXPECT_EQ(reply.text, "");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/InteractData/XMLupBMData.aspx");
    EXPECT_EQ(requests[0].header("Content-Type"), "text/xml");
    // The body must be exactly the message's UTF-8 bytes; the transport adds nothing around it.
    EXPECT_EQ(requests[0].body, message.toUtf8());
}

TEST(XmlTransportTest, AcceptanceNeedsStatus200AndAnEmptyBody)
{
    // Each case scripts one reply. accepted() holds only for status 200 with an empty body, and
    // text is the body whatever the status. serverTestPassed looks at the text alone: every body
    // here passes except the one whose first character is Q, the same letter that starts the
    // transport failure text.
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
    // Exactly one request per case, so no reply, not even a 5xx, makes the transport send again.
    EXPECT_EQ(server.requests().size(), std::size(cases));
}

TEST(XmlTransportTest, SendXmlRequestGivesTheReplyText)
{
    LoopbackHttpServer server;
    server.enqueueReply({200, "重复上报"});
    // SendXmlRequest returns the body alone, so a refusal text comes back like any other; the
    // status is not part of its result.
    EXPECT_EQ(SendXmlRequest(XMLupPhotoData::url(server.baseUrl()), XMLupPhotoData().text(), 10s), "重复上报");
    // A 503 whose body is busy still passes the server test below, because only the text is
    // judged.
    server.enqueueReply({503, "busy"});
    // An address typed with a trailing slash still reaches the page.
    EXPECT_TRUE(
        serverTestPassed(SendXmlRequest(XMLTestConnect::url(server.baseUrl() + "/"), XMLTestConnect().text(), 10s)));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[1].path.endsWith("/InteractData/XMLTestConnect.aspx"));
}

TEST(XmlTransportTest, NoServerGivesTheFailureText)
{
    // Nothing listens on this port, so there is no HTTP status to report: httpStatus stays 0 and
    // answered is false.
    const testsupport::RefusingPort refusing;
    const XmlReply reply = PostXmlRequest(XMLTestConnect::url(refusing.baseUrl()), XMLTestConnect().text(), 10s);
    EXPECT_FALSE(reply.answered);
    EXPECT_EQ(reply.httpStatus, 0);
    EXPECT_EQ(reply.text, TransportFailureReply);
    // The shared constant is also checked against its literal, so any change to the failure text
    // shows up here.
    EXPECT_EQ(reply.text, QStringLiteral("Q错误：网络故障或交互异常。"));
    EXPECT_FALSE(serverTestPassed(reply.text));
    EXPECT_FALSE(reply.accepted());
}

TEST(XmlTransportTest, SlowServerTimesOut)
{
    LoopbackHttpServer server;
    // The scripted reply waits five seconds while the request allows 200 ms, so the time-out fires
    // first and the reply counts as not answered.
    server.enqueueReply({200, "", 5s});
    const XmlReply reply = PostXmlRequest(XMLTestConnect::url(server.baseUrl()), XMLTestConnect().text(), 200ms);
    EXPECT_FALSE(reply.answered);
    EXPECT_EQ(reply.text, TransportFailureReply);
}

TEST(XmlTransportTest, RefusedBeforeSending)
{
    LoopbackHttpServer server;
    const QString hostPort = server.baseUrl().mid(QStringLiteral("http://").size());
    // Each case must be refused before any connection: an ftp or file address, an address without
    // scheme, an empty address, a U+0001 control character that XML 1.0 does not allow in text, a
    // body that is not XML and an empty body.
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
    // The server saw no request at all, which is what shows the refusals happen before sending.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(XmlTransportTest, EachRefusedCertificateGivesItsReason)
{
    using namespace std::chrono;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const testsupport::TestAuthority trusted(folder.path(), QStringLiteral("trusted-authority"));
    const testsupport::TestAuthority unknown(folder.path(), QStringLiteral("unknown-authority"));
    // Certificates from the trusted authority are valid from one hour ago to 24 hours ahead unless
    // a case moves the window, e.g. -48h to -24h makes the expired one.
    const auto issued = [&](const char* name, const char* alternativeNames, seconds from = -1h, seconds until = 24h) {
        return trusted.issue(QString::fromLatin1(name), QString::fromLatin1(alternativeNames), from, until);
    };
    // A refused certificate gives the failure text with a colon and the reason in place of its
    // closing full stop.
    const auto reason = [](const char* text) {
        return QStringLiteral("Q错误：网络故障或交互异常：%1。").arg(QString::fromUtf8(text));
    };
    // The host dialled must match the certificate's alternative names exactly: an IP entry does
    // not cover the name localhost, and a DNS entry does not cover the address 127.0.0.1.
    const struct {
        const char* what;
        std::optional<testsupport::PemFiles> certificate; // none: a plain HTTP server
        const char* host;
        QString text;
    } cases[] = {
        {"signed by an authority not trusted", unknown.issue(QStringLiteral("unknown"), QStringLiteral("IP:127.0.0.1")),
         "127.0.0.1", reason("服务器证书不受信任")},
        {"signed by itself", unknown.files(), "127.0.0.1", reason("服务器证书不受信任")},
        {"expired", issued("expired", "IP:127.0.0.1", -48h, -24h), "127.0.0.1", reason("服务器证书已过期")},
        {"not yet valid", issued("future", "IP:127.0.0.1", 24h, 48h), "127.0.0.1", reason("服务器证书尚未生效")},
        {"another name", issued("other-name", "DNS:other.example"), "localhost", reason("服务器证书与服务器地址不符")},
        {"another address", issued("other-address", "IP:127.0.0.2"), "127.0.0.1", reason("服务器证书与服务器地址不符")},
        {"the address for a name", issued("address", "IP:127.0.0.1"), "localhost",
         reason("服务器证书与服务器地址不符")},
        {"the name for an address", issued("name", "DNS:localhost"), "127.0.0.1", reason("服务器证书与服务器地址不符")},
        {"https to a plain server", std::nullopt, "127.0.0.1", reason("安全连接建立失败")},
    };
    // Only the test authority is trusted during the loop; the guard resets to the empty list on
    // every way out of the test, including a failed ASSERT.
    xmlexchange::setCertificateAuthorities(trusted.files().certificate);
    const auto systemAuthorities = qScopeGuard([] { xmlexchange::setCertificateAuthorities({}); });
    for (const auto& c : cases) {
        // A case without a certificate gets a plain HTTP server, so the HTTPS handshake itself
        // fails.
        const auto server = c.certificate
            ? std::make_unique<LoopbackHttpServer>(c.certificate->certificate, c.certificate->key)
            : std::make_unique<LoopbackHttpServer>();
        const QString url =
            XMLTestConnect::url(QStringLiteral("https://%1:%2").arg(QLatin1String(c.host)).arg(server->port()));
        const XmlReply reply = PostXmlRequest(url, XMLTestConnect().text(), 10s);
        EXPECT_EQ(reply.text, c.text) << c.what;
        EXPECT_FALSE(reply.answered) << c.what;
        EXPECT_FALSE(serverTestPassed(reply.text)) << c.what;
        // The asynchronous poster must give the same reason as the blocking call; it is polled
        // until Done for up to 20 seconds, twice the request time-out.
        CurlXmlPoster poster(10s);
        poster.post(url, XMLTestConnect().text());
        ASSERT_TRUE(QTest::qWaitFor([&] { return poster.state() == XmlPoster::State::Done; }, 20000)) << c.what;
        EXPECT_EQ(poster.responseText(), c.text) << c.what;
        EXPECT_TRUE(server->requests().isEmpty()) << c.what << ": nothing is sent over an unverified connection";
    }

    // A certificate for both the name and the address is taken at either:
    // the refusals above were the verification, not a broken TLS set-up.
    const testsupport::PemFiles both = issued("both", "DNS:localhost,IP:127.0.0.1");
    LoopbackHttpServer server(both.certificate, both.key);
    for (const char* host : {"localhost", "127.0.0.1"}) {
        const QString url =
            XMLTestConnect::url(QStringLiteral("https://%1:%2").arg(QLatin1String(host)).arg(server.port()));
        const XmlReply reply = PostXmlRequest(url, XMLTestConnect().text(), 10s);
        EXPECT_TRUE(reply.accepted()) << host << ": " << reply.text.toStdString();
    }
    // Both hosts were accepted and each reached the server once.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST(XmlTransportTest, TimeoutSetting)
{
    // An absent, zero, negative or non-numeric value gives the 30 s default, blanks around the
    // number are ignored, and anything above 600 s is capped at ten minutes. 2147484 s is
    // 2,147,484,000 ms, just over the largest 32-bit int, 2,147,483,647.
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
        // Without a value the key is never set, which is the absent case.
        if (c.value)
            settings.setValue(DeploymentSettings::ServerTimeoutSeconds, QString::fromLatin1(c.value));
        EXPECT_EQ(transportTimeout(settings), c.expected) << (c.value ? c.value : "absent");
    }
}

} // namespace
