#pragma once

#include "core/reporting/XmlPoster.h"

#include <chrono>
#include <memory>

namespace core {

namespace xmlexchange {
class Exchange;
}

// The poster on libcurl: each request runs on a thread of its own and ends
// by itself after the time-out, with the failure reply. Needs no event loop;
// a request is dropped at once by abort(), a new post() or destruction.
// Between requests it holds nothing but the last outcome.
class CurlXmlPoster final : public XmlPoster {
public:
    explicit CurlXmlPoster(std::chrono::milliseconds timeout = DefaultTransportTimeout);
    ~CurlXmlPoster() override;

    CurlXmlPoster(const CurlXmlPoster&) = delete;
    CurlXmlPoster& operator=(const CurlXmlPoster&) = delete;

    void post(const QString& url, const QString& xml) override;
    State state() const override;
    XmlReply reply() const override;
    void abort() override;

private:
    std::chrono::milliseconds m_timeout;
    // The request under way, or the last one, which holds its outcome.
    std::unique_ptr<xmlexchange::Exchange> m_exchange;
    // Without an exchange: Unsent, or Done with a message refused before
    // sending.
    State m_state = State::Unsent;
    XmlReply m_refusal;
};

} // namespace core
