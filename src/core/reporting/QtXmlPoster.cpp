/*
 * Runs one request at a time through Qt Network. post() starts a reply and a single-shot timer,
 * and whichever fires first, the reply's finished signal or the timer, records the outcome through
 * finish(). dropRequest() stops the timer, then detaches, aborts and schedules deletion of the
 * current reply so it can no longer reach this poster.
 */
#include "core/reporting/QtXmlPoster.h"

#include "core/reporting/XmlExchange.h"

#include <QNetworkReply>

namespace core {

QtXmlPoster::QtXmlPoster(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
    m_timer.setSingleShot(true);
    // Connecting to m_context ties these lambdas to the poster's lifetime, since destroying
    // m_context removes its connections.
    QObject::connect(&m_timer, &QTimer::timeout, &m_context, [this] {
        dropRequest();
        finish(xmlexchange::failure());
    });
}

QtXmlPoster::~QtXmlPoster()
{
    dropRequest();
}

void QtXmlPoster::post(const QString& url, const QString& xml)
{
    dropRequest();
    m_reply = {};
    std::optional<xmlexchange::PreparedRequest> prepared = xmlexchange::prepare(url, xml);
    if (!prepared) {
        finish(xmlexchange::failure());
        return;
    }

    m_state = State::Sending;
    QNetworkReply* request = xmlexchange::send(m_manager, *prepared);
    m_request = request;
    QObject::connect(request, &QNetworkReply::finished, &m_context, [this, request] {
        // A finished signal from a reply that has already been replaced or dropped is ignored.
        if (request != m_request)
            return;
        // The reply is read before dropRequest() schedules its deletion and clears m_request.
        const XmlReply outcome = xmlexchange::readReply(*request);
        dropRequest();
        finish(outcome);
    });
    m_timer.start(m_timeout);
}

void QtXmlPoster::abort()
{
    dropRequest();
    m_state = State::Unsent;
    m_reply = {};
}

void QtXmlPoster::finish(const XmlReply& reply)
{
    m_reply = reply;
    m_state = State::Done;
}

void QtXmlPoster::dropRequest()
{
    m_timer.stop();
    if (QNetworkReply* request = m_request.data()) {
        m_request.clear();
        QObject::disconnect(request, nullptr, &m_context, nullptr);
        if (!request->isFinished())
            request->abort();
        request->deleteLater();
    }
}

} // namespace core
