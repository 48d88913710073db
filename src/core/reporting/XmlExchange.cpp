/*
 * Checks and text handling around each POST: prepare yields encoded bytes only for an http(s)
 * address with a host and well-formed XML, answerText decodes answer bodies, and failure builds
 * the reply used when no answer came.
 */
#include "core/reporting/XmlExchange.h"

#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>

namespace core {

// Reads to the end so that an error anywhere counts; an error also makes atEnd() true, ending the
// loop, and a text with only a comment has no StartElement and is rejected.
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

} // namespace

std::optional<PreparedRequest> prepare(const QString& url, const QString& xml)
{
    const QUrl address(url, QUrl::StrictMode);
    if (!isReportAddress(address) || !isWellFormedMessage(xml))
        return std::nullopt;
    return PreparedRequest{address.toEncoded(), xml.toUtf8()};
}

QString answerText(const QByteArray& body, const QString& contentType)
{
    const qsizetype at = contentType.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) {
        // For text/xml; Charset="GBK" the search ignores case, the 8 characters of charset= are
        // skipped, the rest is cut at the next ';', trimmed and unquoted, leaving GBK; an unknown
        // name or undecodable bytes fall back to UTF-8 below.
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

XmlReply failure(const QString& reason)
{
    if (reason.isEmpty())
        return XmlReply{false, 0, TransportFailureReply};
    // "Q错误：网络故障或交互异常：<reason>。"
    QString text = TransportFailureReply;
    // Drops the last character so the reason follows after a colon and the sentence is closed
    // again.
    text.chop(1);
    return XmlReply{false, 0, text + u'：' + reason + u'。'};
}

} // namespace xmlexchange

} // namespace core
