#include "core/reporting/XmlExchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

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

// Qt holds at most this much of an answer before it is read; the answer is
// read as it arrives, so an endless one stops at the limit.
constexpr qint64 kReadBufferBytes = 64 * 1024;

const QString kReceivedName = QStringLiteral("candicam-received-answer");

// The answer of one reply as far as it has arrived, kept as the reply's
// child; why the connection was refused when its certificate was.
class ReceivedAnswer final : public QObject {
public:
    explicit ReceivedAnswer(QNetworkReply* reply)
        : QObject(reply)
    {
        setObjectName(kReceivedName);
    }

    // Takes what the reply holds; false (and the reply aborted) once the
    // answer passes MaxReplyBytes.
    bool take(QNetworkReply& reply)
    {
        while (!tooLong && reply.bytesAvailable() > 0) {
            body += reply.read(std::min(reply.bytesAvailable(), MaxReplyBytes + 1 - body.size()));
            if (body.size() > MaxReplyBytes) {
                tooLong = true;
                body.clear();
                reply.abort();
            }
        }
        return !tooLong;
    }

    QByteArray body;
    bool tooLong = false;
    QList<QSslError> certificateErrors;
};

ReceivedAnswer* receivedAnswer(QNetworkReply& reply)
{
    return dynamic_cast<ReceivedAnswer*>(reply.findChild<QObject*>(kReceivedName, Qt::FindDirectChildrenOnly));
}

// Why a secure connection was refused, in the operator's words.
QString certificateReason(const QList<QSslError>& errors)
{
    for (const QSslError& error : errors) {
        switch (error.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
            return QStringLiteral("服务器证书不受信任");
        case QSslError::CertificateExpired:
            return QStringLiteral("服务器证书已过期");
        case QSslError::CertificateNotYetValid:
            return QStringLiteral("服务器证书尚未生效");
        case QSslError::HostNameMismatch:
            return QStringLiteral("服务器证书与服务器地址不符");
        case QSslError::CertificateRevoked:
            return QStringLiteral("服务器证书已被吊销");
        default:
            break;
        }
    }
    return errors.isEmpty() ? QStringLiteral("安全连接建立失败") : QStringLiteral("服务器证书无效");
}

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
    reply->setReadBufferSize(kReadBufferBytes);
    auto* received = new ReceivedAnswer(reply);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, received, [reply, received] {
        bool known = false;
        const qlonglong declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && declared > MaxReplyBytes) {
            received->tooLong = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, received, [reply, received] { received->take(*reply); });
    QObject::connect(reply, &QNetworkReply::sslErrors, received,
                     [received](const QList<QSslError>& errors) { received->certificateErrors = errors; });
    return reply;
}

XmlReply readReply(QNetworkReply& reply)
{
    ReceivedAnswer* received = receivedAnswer(reply);
    if (!received)
        return failure();
    const QNetworkReply::NetworkError error = reply.error();
    if (error == QNetworkReply::SslHandshakeFailedError || !received->certificateErrors.isEmpty())
        return failure(certificateReason(received->certificateErrors));
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || (error != QNetworkReply::NoError && !isHttpStatusError(error)))
        return failure();
    if (!received->take(reply))
        return failure();

    XmlReply result;
    result.answered = true;
    result.httpStatus = status.toInt();
    if (result.httpStatus >= 300 && result.httpStatus < 400) {
        // A redirect is not followed; it is the server's refusal.
        result.text = QStringLiteral("HTTP %1").arg(result.httpStatus);
        return result;
    }
    result.text = decodeBody(received->body, reply.header(QNetworkRequest::ContentTypeHeader).toString());
    return result;
}

XmlReply failure(const QString& reason)
{
    if (reason.isEmpty())
        return XmlReply{false, 0, TransportFailureReply};
    // "Q错误：网络故障或交互异常：<reason>。"
    QString text = TransportFailureReply;
    text.chop(1);
    return XmlReply{false, 0, text + u'：' + reason + u'。'};
}

} // namespace xmlexchange

} // namespace core
