// Hostile answers, through the synchronous transport and the asynchronous
// poster alike: a record is accepted only by the server it was posted to.

#include "core/reporting/CurlXmlPoster.h"
#include "core/reporting/ReportMessages.h"
#include "core/reporting/XmlTransport.h"
#include "support/httpserver/LoopbackHttpServer.h"
#include "support/httpserver/RawHttpServer.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace core;
using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;
using testsupport::RawHttpServer;
using testsupport::ScriptedReply;

namespace {

using Post = std::function<XmlReply(const QString& url, const QString& xml, std::chrono::milliseconds timeout)>;

XmlReply postAndWait(const QString& url, const QString& xml, std::chrono::milliseconds timeout)
{
    CurlXmlPoster poster(timeout);
    poster.post(url, xml);
    if (!QTest::qWaitFor([&] { return poster.state() == XmlPoster::State::Done; }, 60000))
        ADD_FAILURE() << "the poster never ended";
    return poster.reply();
}

const struct {
    const char* name;
    Post post;
} kPosters[] = {
    {"synchronous",
     [](const QString& url, const QString& xml, std::chrono::milliseconds timeout) {
         return PostXmlRequest(url, xml, timeout);
     }},
    {"asynchronous", postAndWait},
};

QString registration()
{
    XMLupBMData m;
    m.stu_no = QStringLiteral("0101001");
    m.stu_name = QStringLiteral("张三");
    return m.text();
}

TEST(XmlAnswerTest, AnswerBeyondOneMegabyteIsANetworkFailure)
{
    for (const auto& poster : kPosters) {
        SCOPED_TRACE(poster.name);
        LoopbackHttpServer server;

        // Exactly the limit is still an answer.
        server.enqueueReply({200, QByteArray(MaxReplyBytes, 'a')});
        const XmlReply full = poster.post(XMLupBMData::url(server.baseUrl()), registration(), 60s);
        EXPECT_TRUE(full.answered);
        EXPECT_EQ(full.text.size(), MaxReplyBytes);

        // One byte more, announced by its length.
        server.enqueueReply({200, QByteArray(MaxReplyBytes + 1, 'a')});
        const XmlReply over = poster.post(XMLupBMData::url(server.baseUrl()), registration(), 60s);
        EXPECT_FALSE(over.answered);
        EXPECT_EQ(over.text, TransportFailureReply);

        // An answer that never ends, without a length. Without the limit it
        // fills memory until the time-out; the time-out is far away, so only
        // the limit can end it early.
        ScriptedReply endless{200, QByteArray(64 * 1024, 'x')};
        endless.endless = true;
        server.enqueueReply(endless);
        const XmlReply flood = poster.post(XMLupBMData::url(server.baseUrl()), registration(), 60s);
        EXPECT_FALSE(flood.answered);
        EXPECT_FALSE(flood.accepted());
        EXPECT_EQ(flood.text, TransportFailureReply);
        // The answer is read as it arrives and the reader hung up at the
        // limit: the server handed over little more than the limit and what
        // the loopback connection's buffers hold, not the minute's worth
        // (about 1 GB) that reading to the time-out would have taken in.
        EXPECT_LT(server.streamedBytes(), 8 * MaxReplyBytes);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 3);
        // Answers come as sent, never packed: the limit counts what arrives.
        EXPECT_EQ(requests[2].header("Accept-Encoding"), "identity");
    }
}

// An answer that trickles in a byte at a time never passes the limit and is
// never idle for long: only a time-out over the whole exchange ends it.
TEST(XmlAnswerTest, ATrickleIsCutAtTheTimeOut)
{
    for (const auto& poster : kPosters) {
        SCOPED_TRACE(poster.name);
        LoopbackHttpServer server;
        ScriptedReply trickle{200, "x"};
        trickle.endless = true;
        server.enqueueReply(trickle);
        QElapsedTimer clock;
        clock.start();
        const XmlReply reply = poster.post(XMLupBMData::url(server.baseUrl()), registration(), 500ms);
        EXPECT_FALSE(reply.answered);
        EXPECT_EQ(reply.text, TransportFailureReply);
        EXPECT_GT(server.streamedBytes(), 0) << "the answer had begun";
        EXPECT_LT(clock.elapsed(), 30000) << "the time-out ends the exchange, not the answer";
    }
}

TEST(XmlAnswerTest, RedirectIsARefusalAndIsNotFollowed)
{
    for (const auto& poster : kPosters) {
        SCOPED_TRACE(poster.name);
        LoopbackHttpServer elsewhere; // the redirect's target must hear nothing
        LoopbackHttpServer server;
        const QByteArray target = XMLupBMData::url(elsewhere.baseUrl()).toUtf8();

        const struct {
            int status;
            QByteArray location; // empty: a 3xx without a target
        } cases[] = {
            {307, target}, // would re-post the record to another host
            {302, target}, // would turn into a GET whose empty answer looks accepted
            {301, target}, {303, target}, {308, target}, {300, {}}, {302, {}}, {399, {}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.status);
            ScriptedReply redirect{c.status, {}};
            if (!c.location.isEmpty())
                redirect.headers.append({"Location", c.location});
            server.enqueueReply(redirect);

            const XmlReply reply = poster.post(XMLupBMData::url(server.baseUrl()), registration(), 10s);
            EXPECT_TRUE(reply.answered);
            EXPECT_EQ(reply.httpStatus, c.status);
            EXPECT_FALSE(reply.accepted());
            EXPECT_EQ(reply.text, QStringLiteral("HTTP %1").arg(c.status));
        }
        EXPECT_TRUE(elsewhere.requests().isEmpty());
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), std::size(cases));
        for (const auto& request : requests) {
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.body, registration().toUtf8());
        }
    }
}

// A server that pours out an endless answer as fast as the loopback takes it:
// the program reads no more than the limit and then hangs up, so that its
// memory stays near the limit and is given back at the end, however fast
// the sender is.
TEST(XmlAnswerTest, AFloodAtFullSpeedStaysNearTheLimit)
{
    constexpr qint64 boundKiB = 24 * 1024;
    for (const auto& poster : kPosters) {
        SCOPED_TRACE(poster.name);
        RawHttpServer server(
            {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n", true});
        ASSERT_TRUE(testsupport::resetPeakMemory());
        const qint64 before = testsupport::memoryKiB("VmRSS");
        ASSERT_GT(before, 0);

        const XmlReply reply = poster.post(XMLupBMData::url(server.baseUrl()), registration(), 10s);
        const qint64 peak = testsupport::memoryKiB("VmHWM");
        const qint64 after = testsupport::memoryKiB("VmRSS");

        EXPECT_FALSE(reply.answered);
        EXPECT_EQ(reply.text, TransportFailureReply);
        EXPECT_GT(server.floodedBytes(), MaxReplyBytes) << "the answer went on beyond the limit";
        EXPECT_LT(peak - before, boundKiB) << "peak " << peak << " KiB, before " << before << " KiB";
        EXPECT_LT(after - before, boundKiB) << "after " << after << " KiB, before " << before << " KiB";
    }
}

// An answer counts only when it arrived whole: by its length, by its last
// chunk, or by an orderly close of a body without either. Whatever else the
// connection does, the message is sent once (no resend of its own) and the
// outcome is the transport's failure, never an acceptance. Cut answers end
// well or badly by timing, so each is tried again and again.
TEST(XmlAnswerTest, AnAnswerCountsOnlyWhenItArrivedWhole)
{
    using Ending = RawHttpServer::Ending;
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray unframed = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    const struct {
        const char* what;
        QByteArray bytes;
        Ending ending;
        bool answered;
        QString text; // of the answer
    } cases[] = {
        {"reset before any answer", {}, Ending::Reset, false, {}},
        {"closed before any answer", {}, Ending::Close, false, {}},
        {"closed inside the head", "HTTP/1.1 200 OK\r\nContent-", Ending::Close, false, {}},
        {"chunked, closed before any data", chunked, Ending::Close, false, {}},
        {"chunked, reset before any data", chunked, Ending::Reset, false, {}},
        {"chunked, closed before the last chunk", chunked + "5\r\nhello\r\n", Ending::Close, false, {}},
        {"length, closed short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", Ending::Close, false, {}},
        {"length, closed before any data", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", Ending::Close, false, {}},
        {"unframed, reset", unframed + "hello", Ending::Reset, false, {}},
        {"chunked, whole", chunked + "5\r\nhello\r\n0\r\n\r\n", Ending::Close, true, "hello"},
        {"chunked, whole and empty", chunked + "0\r\n\r\n", Ending::Close, true, ""},
        {"length, whole and empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", Ending::Close, true, ""},
        {"unframed, orderly close", unframed + "hello", Ending::Close, true, "hello"},
        {"unframed and empty, orderly close", unframed, Ending::Close, true, ""},
    };
    constexpr int tries = 20;
    for (const auto& poster : kPosters) {
        SCOPED_TRACE(poster.name);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            RawHttpServer server({c.bytes, false, c.ending});
            int wrong = 0;
            for (int attempt = 0; attempt < tries; ++attempt) {
                const XmlReply reply = poster.post(XMLupBMData::url(server.baseUrl()), registration(), 10s);
                const bool expected = c.answered
                    ? reply.answered && reply.httpStatus == 200 && reply.text == c.text
                    : !reply.answered && !reply.accepted() && reply.text == TransportFailureReply;
                if (!expected && ++wrong == 1) {
                    ADD_FAILURE() << "first wrong try " << attempt << ": answered " << reply.answered << ", status "
                                  << reply.httpStatus << ", text \"" << reply.text.toStdString() << '"';
                }
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(server.requestCount(), tries) << "each message reached the server once";
        }
    }
}

} // namespace
