#pragma once

// Shared by the synchronous transport and the asynchronous poster; not part
// of the library's interface.

#include "core/reporting/XmlTransport.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace core::xmlexchange {

struct PreparedRequest {
    QNetworkRequest request;
    QByteArray body;
};

// The request for a message, or nullopt when it must not be posted: the
// address is not http(s) with a host, or the message is not well-formed XML.
std::optional<PreparedRequest> prepare(const QString& url, const QString& xml);

// Posts the request on manager. Redirects are not followed. The answer is
// read as it arrives through a small read buffer, and the reply aborts
// itself as soon as the answer announces or reaches more than MaxReplyBytes,
// so that an endless answer cannot fill memory. The caller owns the reply.
QNetworkReply* send(QNetworkAccessManager& manager, const PreparedRequest& prepared);

// The outcome of a finished reply that send() made. A refused certificate
// is a failure that names its reason.
XmlReply readReply(QNetworkReply& reply);

// TransportFailureReply, or with a reason: "Q错误：网络故障或交互异常：<reason>。"
XmlReply failure(const QString& reason = {});

} // namespace core::xmlexchange
