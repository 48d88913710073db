#pragma once

// Shared by the synchronous transport and the asynchronous poster; not part
// of the library's interface.

#include "core/reporting/XmlTransport.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace core::xmlexchange {

struct PreparedRequest {
    QByteArray url;
    QByteArray body; // the message in UTF-8
};

// The request for a message, or nullopt when it must not be posted: the
// address is not http(s) with a host, or the message is not well-formed XML.
std::optional<PreparedRequest> prepare(const QString& url, const QString& xml);

// One POST of a request, on a thread of its own from construction until it
// ends: with the whole answer, a failure, the time-out (which bounds the
// whole exchange) or its destruction.
//
// Sent once, over a connection of its own that is never reused, so nothing
// resends it. Redirects are not followed. The answer is read as it arrives,
// through a small buffer, and the exchange hangs up as soon as the answer
// announces or reaches more than MaxReplyBytes: memory stays near the limit
// however fast the server sends. An answer counts only when it arrived whole
// (its length, its last chunk, or an orderly close of a body without
// either); a cut one is a failure.
class Exchange {
public:
    // onEnd, when given, runs on the exchange's thread once the outcome is
    // known.
    Exchange(PreparedRequest request, std::chrono::milliseconds timeout, std::function<void()> onEnd = {});
    // Drops the exchange if it is still under way; returns at once.
    ~Exchange();

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    bool ended() const;
    // Blocks until the exchange has ended.
    void wait();
    // The outcome once ended(); before, an empty reply without an answer.
    XmlReply reply() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::thread m_thread;
};

// The certificate authorities that verify https servers: a PEM file in place
// of the system's, or the system's when empty. For tests with a server of
// their own.
void setCertificateAuthorities(const QString& pemFile);

// The text of an answer body: in the character set its Content-Type names,
// UTF-8 otherwise.
QString answerText(const QByteArray& body, const QString& contentType);

// TransportFailureReply, or with a reason: "Q错误：网络故障或交互异常：<reason>。"
XmlReply failure(const QString& reason = {});

} // namespace core::xmlexchange
