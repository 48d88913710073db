#pragma once

#include "core/reporting/XmlPoster.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

class QNetworkReply;

namespace core {

// The poster on Qt Network. Lives on a thread with a running event loop (the
// user-interface thread); the request runs in the background and ends by
// itself after the time-out, with the failure reply.
class QtXmlPoster final : public XmlPoster {
public:
    explicit QtXmlPoster(std::chrono::milliseconds timeout = DefaultTransportTimeout);
    ~QtXmlPoster() override;

    QtXmlPoster(const QtXmlPoster&) = delete;
    QtXmlPoster& operator=(const QtXmlPoster&) = delete;

    void post(const QString& url, const QString& xml) override;
    State state() const override { return m_state; }
    XmlReply reply() const override { return m_reply; }
    void abort() override;

private:
    void finish(const XmlReply& reply);
    void dropRequest();

    std::chrono::milliseconds m_timeout;
    QObject m_context; // receiver of this poster's own connections
    QNetworkAccessManager m_manager;
    QTimer m_timer;
    QPointer<QNetworkReply> m_request;
    State m_state = State::Unsent;
    XmlReply m_reply;
};

} // namespace core
