#include "core/reporting/XmlTransport.h"

#include "core/reporting/XmlExchange.h"
#include "core/settings/DeploymentSettings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace core {

std::chrono::milliseconds transportTimeout(const DeploymentSettings& settings)
{
    const QString text = settings.value(QString::fromLatin1(DeploymentSettings::ServerTimeoutSeconds)).trimmed();
    const bool digitsOnly =
        !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digitsOnly)
        return DefaultTransportTimeout;
    // Beyond the timer's range there would be no time-out at all; a number
    // too long even to read is as long as allowed.
    bool ok = false;
    const qulonglong seconds = text.toULongLong(&ok);
    if (ok && seconds == 0)
        return DefaultTransportTimeout;
    if (!ok || seconds > qulonglong(std::chrono::duration_cast<std::chrono::seconds>(MaxTransportTimeout).count()))
        return MaxTransportTimeout;
    return std::chrono::seconds(seconds);
}

XmlReply PostXmlRequest(const QString& url, const QString& xml, std::chrono::milliseconds timeout)
{
    if (!QCoreApplication::instance())
        return xmlexchange::failure();
    std::optional<xmlexchange::PreparedRequest> prepared = xmlexchange::prepare(url, xml);
    if (!prepared)
        return xmlexchange::failure();

    QNetworkAccessManager manager;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    std::unique_ptr<QNetworkReply> reply(xmlexchange::send(manager, *prepared));
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!reply->isFinished()) {
        QObject::disconnect(reply.get(), nullptr, &loop, nullptr);
        reply->abort();
        return xmlexchange::failure();
    }
    return xmlexchange::readReply(*reply);
}

QString SendXmlRequest(const QString& url, const QString& xml, std::chrono::milliseconds timeout)
{
    return PostXmlRequest(url, xml, timeout).text;
}

} // namespace core
