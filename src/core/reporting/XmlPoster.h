#pragma once

#include "core/reporting/XmlTransport.h"

#include <QString>

namespace core {

// An asynchronous POST of one message at a time, polled by its owner (the
// desk's upload timer): post, then look at state() on later ticks and read
// the reply once it is Done.
class XmlPoster {
public:
    enum class State {
        Unsent,  // nothing posted since creation or abort()
        Sending, // a request is under way
        Done,    // the last request ended; reply() holds its outcome
    };

    virtual ~XmlPoster() = default;

    // Starts posting `xml` to `url`, replacing any request under way. A
    // message that may not be posted (address not http(s), XML not
    // well-formed) is Done at once with the failure reply.
    virtual void post(const QString& url, const QString& xml) = 0;

    virtual State state() const = 0;

    // The outcome of the last request once Done: status 0 and
    // TransportFailureReply when no HTTP answer arrived.
    virtual XmlReply reply() const = 0;

    // Drops the request under way, if any; the poster is Unsent again.
    virtual void abort() = 0;

    int httpStatus() const { return reply().httpStatus; }
    QString responseText() const { return reply().text; }
};

} // namespace core
