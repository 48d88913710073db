#include "core/reporting/XmlTransport.h"

#include "core/reporting/XmlExchange.h"
#include "core/settings/DeploymentSettings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>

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
    std::optional<xmlexchange::PreparedRequest> prepared = xmlexchange::prepare(url, xml);
    if (!prepared)
        return xmlexchange::failure();

    if (!QCoreApplication::instance()) {
        xmlexchange::Exchange exchange(std::move(*prepared), timeout);
        exchange.wait();
        return exchange.reply();
    }
    // The exchange runs on its own thread; this one goes on painting.
    QEventLoop loop;
    xmlexchange::Exchange exchange(std::move(*prepared), timeout, [&loop] {
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!exchange.ended())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends when the application quits: the exchange is then
    // dropped.
    return exchange.ended() ? exchange.reply() : xmlexchange::failure();
}

QString SendXmlRequest(const QString& url, const QString& xml, std::chrono::milliseconds timeout)
{
    return PostXmlRequest(url, xml, timeout).text;
}

} // namespace core
