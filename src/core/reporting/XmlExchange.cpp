#include "core/reporting/XmlExchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>

namespace core {

bool isWellFormedMessage(const QString& xml)
{
    QXmlStreamReader reader(xml);
    bool sawRoot = false;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            sawRoot = true;
    }
    return sawRoot && !reader.hasError();
}

namespace xmlexchange {

namespace {

bool isReportAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Statuses that Qt reports as errors but that are the server's answer.
// Qt reports 400 and 418 as an invalid protocol operation.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::ContentReSendError)
        return false;
    if (error == QNetworkReply::ProtocolInvalidOperationError)
        return true;
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

QString decodeBody(const QByteArray& body, const QString& contentType)
{
    const qsizetype at = contentType.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        QString charset = contentType.mid(at + 8).section(u';', 0, 0).trimmed();
        charset.remove(u'"');
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid()) {
            QString text = decoder(body);
            if (!decoder.hasError())
                return text;
        }
    }
    return QString::fromUtf8(body);
}

} // namespace

std::optional<PreparedRequest> prepare(const QString& url, const QString& xml)
{
    const QUrl address(url, QUrl::StrictMode);
    if (!isReportAddress(address) || !isWellFormedMessage(xml))
        return std::nullopt;

    PreparedRequest prepared{QNetworkRequest(address), xml.toUtf8()};
    prepared.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml"));
    // A redirect would re-post the record elsewhere (307) or turn it into a
    // GET whose empty answer looks like an acceptance (302): never follow.
    prepared.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The answer is taken as sent, never unpacked: the size limit then counts
    // what arrives, and a small packed answer cannot unfold into a large one.
    prepared.request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    return prepared;
}

QNetworkReply* send(QNetworkAccessManager& manager, const PreparedRequest& prepared)
{
    QNetworkReply* reply = manager.post(prepared.request, prepared.body);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        bool known = false;
        const qlonglong declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && declared > MaxReplyBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > MaxReplyBytes)
            reply->abort();
    });
    return reply;
}

XmlReply readReply(QNetworkReply& reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply.error();
    if (!status.isValid() || (error != QNetworkReply::NoError && !isHttpStatusError(error)))
        return failure();

    if (reply.bytesAvailable() > MaxReplyBytes)
        return failure();

    XmlReply result;
    result.answered = true;
    result.httpStatus = status.toInt();
    if (result.httpStatus >= 300 && result.httpStatus < 400) {
        // A redirect is not followed; it is the server's refusal.
        result.text = QStringLiteral("HTTP %1").arg(result.httpStatus);
        return result;
    }
    result.text = decodeBody(reply.readAll(), reply.header(QNetworkRequest::ContentTypeHeader).toString());
    return result;
}

XmlReply failure()
{
    return XmlReply{false, 0, TransportFailureReply};
}

} // namespace xmlexchange

} // namespace core
