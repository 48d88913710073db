/*
 * Puts an xmlexchange::Exchange behind the poster interface. post() replaces any earlier request
 * with a new exchange. state() and reply() read from that exchange while it exists, or from the
 * stored refusal when the message could not be prepared.
 */
#include "core/reporting/CurlXmlPoster.h"

#include "core/reporting/XmlExchange.h"

namespace core {

CurlXmlPoster::CurlXmlPoster(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
}

CurlXmlPoster::~CurlXmlPoster() = default;

void CurlXmlPoster::post(const QString& url, const QString& xml)
{
    // Dropping the old exchange first keeps an earlier request's outcome from being reported as
    // this one's.
    abort();
    std::optional<xmlexchange::PreparedRequest> prepared = xmlexchange::prepare(url, xml);
    if (!prepared) {
        m_state = State::Done;
        m_refusal = xmlexchange::failure();
        return;
    }
    m_exchange = std::make_unique<xmlexchange::Exchange>(std::move(*prepared), m_timeout);
}

XmlPoster::State CurlXmlPoster::state() const
{
    if (m_exchange)
        return m_exchange->ended() ? State::Done : State::Sending;
    return m_state;
}

XmlReply CurlXmlPoster::reply() const
{
    return m_exchange ? m_exchange->reply() : m_refusal;
}

void CurlXmlPoster::abort()
{
    m_exchange.reset();
    m_state = State::Unsent;
    m_refusal = {};
}

} // namespace core
