#pragma once

#include <QString>
#include <chrono>

namespace core {

class DeploymentSettings;

// What the transport gives instead of a server reply when the exchange fails.
// Its first character "Q" is what the server test looks for.
inline const QString TransportFailureReply = QStringLiteral("Q错误：网络故障或交互异常。");

// The outcome of posting one message.
struct XmlReply {
    bool answered = false; // the server sent a whole HTTP answer (any status)
    int httpStatus = 0;    // 0 without an answer
    QString text;          // the response body, or TransportFailureReply without an answer

    // A data message is accepted only by status 200 with an empty body: an
    // error page without a body is not an acceptance.
    bool accepted() const { return answered && httpStatus == 200 && text.isEmpty(); }
};

// The longest answer read from the server. A longer one (an endless or
// hostile answer) is dropped as soon as it passes this size and counts as a
// failed exchange; memory stays near this size however fast it arrives.
inline constexpr qint64 MaxReplyBytes = 1024 * 1024;

// True when the message is well-formed XML with a root element: the only
// messages the transport and the poster send.
bool isWellFormedMessage(const QString& xml);

// The server test passes on any reply that does not begin with "Q".
inline bool serverTestPassed(const QString& reply)
{
    return !reply.startsWith(u'Q');
}

// How long one exchange may take (connect, send, answer): the setting
// server/timeout_seconds, 30 s when it is absent or not a positive number,
// at most 10 minutes.
inline constexpr std::chrono::milliseconds DefaultTransportTimeout{std::chrono::seconds(30)};
inline constexpr std::chrono::milliseconds MaxTransportTimeout{std::chrono::minutes(10)};
std::chrono::milliseconds transportTimeout(const DeploymentSettings& settings);

// Posts `xml` to `url` (base address + page path) with Content-Type text/xml
// and waits for the answer. Blocks the caller: the exchange runs on a thread
// of its own while a local event loop runs here (when there is an
// application object), user input held back until the exchange ends.
//
// No request is made, and the result is TransportFailureReply, when the
// address is not http or https or the message is not well-formed XML. The
// message is sent once, never again by the transport. A connection failure,
// an answer that did not arrive whole (cut off or reset before its length,
// its last chunk or an orderly close), an answer longer than MaxReplyBytes
// and the time-out (which bounds the whole exchange, however the answer
// trickles in) give TransportFailureReply as well; a TLS failure
// (certificates are always verified, name included) gives it with its reason,
// as "Q错误：网络故障或交互异常：服务器证书与服务器地址不符。". Redirects are never followed:
// a 3xx answer is a refusal whose text names its status ("HTTP 307"). Bodies
// are never logged.
XmlReply PostXmlRequest(const QString& url, const QString& xml,
                        std::chrono::milliseconds timeout = DefaultTransportTimeout);

// The reply text alone (the response body whatever the status, or
// TransportFailureReply). Enough for the server test; data messages judge
// acceptance with PostXmlRequest(...).accepted().
QString SendXmlRequest(const QString& url, const QString& xml,
                       std::chrono::milliseconds timeout = DefaultTransportTimeout);

} // namespace core
