/*
 * Checks CurlXmlPoster, which posts one XML message in the background and keeps the outcome. A
 * poster starts Unsent, is Sending right after post() and becomes Done when the exchange ends.
 * reply(), httpStatus() and responseText() then give the outcome. A transport failure ends with
 * status 0 and TransportFailureReply. abort() or a second post() drops the request under way, so
 * its answer is never taken in.
 */
#include "core/reporting/CurlXmlPoster.h"
#include "core/reporting/ReportMessages.h"
#include "support/httpserver/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace core;
using namespace std::chrono_literals;
using testsupport::LoopbackHttpServer;
using testsupport::ScriptedReply;

namespace {

// Polls the poster's state while processing events, for at most 15 seconds. False means it never
// reached Done.
bool waitUntilDone(const XmlPoster& poster)
{
    return QTest::qWaitFor([&] { return poster.state() == XmlPoster::State::Done; }, 15000);
}

TEST(CurlXmlPosterTest, PostsInTheBackgroundAndKeepsTheAnswer)
{
    LoopbackHttpServer server;
    // The first answer is empty and counts as accepted; the second has text and does not.
    server.enqueueReply({200, ""});
    server.enqueueReply({200, "照片重复"});

    CurlXmlPoster poster(10s);
    EXPECT_EQ(poster.state(), XmlPoster::State::Unsent);

    XMLupCardPicData card;
    card.lcStuno = "0101001";
    poster.post(XMLupCardPicData::url(server.baseUrl()), card.text());
    EXPECT_EQ(poster.state(), XmlPoster::State::Sending);
    ASSERT_TRUE(waitUntilDone(poster));
    EXPECT_TRUE(poster.reply().accepted());
    EXPECT_EQ(poster.httpStatus(), 200);

    poster.post(XMLupPhotoData::url(server.baseUrl()), XMLupPhotoData().text());
    ASSERT_TRUE(waitUntilDone(poster));
    EXPECT_FALSE(poster.reply().accepted());
    EXPECT_EQ(poster.httpStatus(), 200);
    EXPECT_EQ(poster.responseText(), "照片重复");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    // The message goes to the path from url() as text/xml, with the message's UTF-8 text as its
    // body.
    EXPECT_EQ(requests[0].path, "/InteractData/XMLupCardPicData.aspx");
    EXPECT_EQ(requests[0].header("Content-Type"), "text/xml");
    EXPECT_EQ(requests[0].body, card.text().toUtf8());
    EXPECT_EQ(requests[1].path, "/InteractData/XMLupPhotoData.aspx");
}

TEST(CurlXmlPosterTest, FailuresEndWithoutAnHttpStatus)
{
    const testsupport::RefusingPort refusing;
    LoopbackHttpServer slow;
    // The reply comes after 5 seconds, far beyond the 200 ms time-out of its case.
    slow.enqueueReply({200, "", 5s});

    const struct {
        const char* what;
        QString url;
        std::chrono::milliseconds timeout;
    } cases[] = {
        {"connection refused", XMLTestConnect::url(refusing.baseUrl()), 10s},
        {"time-out", XMLTestConnect::url(slow.baseUrl()), 200ms},
        {"not http", QStringLiteral("gopher://127.0.0.1/x"), 10s},
    };
    for (const auto& c : cases) {
        CurlXmlPoster poster(c.timeout);
        poster.post(c.url, XMLTestConnect().text());
        ASSERT_TRUE(waitUntilDone(poster)) << c.what;
        EXPECT_EQ(poster.httpStatus(), 0) << c.what;
        EXPECT_EQ(poster.responseText(), TransportFailureReply) << c.what;
        EXPECT_FALSE(poster.reply().accepted()) << c.what;
    }
}

TEST(CurlXmlPosterTest, AbortForgetsTheRequest)
{
    LoopbackHttpServer server;
    server.enqueueReply({200, "late", 2s});
    CurlXmlPoster poster(10s);
    poster.post(XMLTestConnect::url(server.baseUrl()), XMLTestConnect().text());
    ASSERT_EQ(poster.state(), XmlPoster::State::Sending);
    // Waiting until the server has the request makes the abort hit a request under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 15000));
    poster.abort();
    EXPECT_EQ(poster.state(), XmlPoster::State::Unsent);
    // The server has given its late answer: the poster took no notice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.answeredCount() == 1; }, 15000));
    // Gives any queued completion a chance to be handled before the state is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(poster.state(), XmlPoster::State::Unsent) << "a dropped request does not come back";

    // A new post replaces one under way.
    server.enqueueReply({200, "first", 2s});
    server.enqueueReply({200, "second"});
    poster.post(XMLTestConnect::url(server.baseUrl()), XMLTestConnect().text());
    // The first request is at the server, waiting out its 2-second delay, when the second post
    // replaces it. Only the second answer is kept.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 2; }, 15000));
    poster.post(XMLTestConnect::url(server.baseUrl()), XMLTestConnect().text());
    ASSERT_TRUE(waitUntilDone(poster));
    EXPECT_EQ(poster.responseText(), "second");
}

} // namespace
