/*
 * Wraps a component object found through a registry file and acts as its control site. create
 * builds it and rejects an object without a control; the constructor and destructor attach and
 * detach the site. readCardNumber sets properties and calls methods by dispatch id, and the site
 * callbacks forward to the std::function members and the ambients map.
 */
#include "desk/CardReaderHost.h"

#include "platform/component/ComponentError.h"

#include <QFile>

namespace desk {

namespace {

// Dispatch ids of the members the desk calls.
constexpr int kPhotoPath = 2;
constexpr int kCardNo = 14;
constexpr int kSetPortNum = 18;
constexpr int kReadCard = 20;
constexpr int kFlag = 21;

} // namespace

const char* const CardReaderHost::ProgId = "CARDOVO.CardovoCtrl.1";
const QString CardReaderHost::SerialPortsAmbient = QStringLiteral("ReaderSerialPorts");
const QString CardReaderHost::UsbDeviceAmbient = QStringLiteral("ReaderUsbDevice");

std::unique_ptr<CardReaderHost> CardReaderHost::create(const QString& registryFile, QString* error)
{
    try {
        // Any exception from creating the component becomes the error text and a null result.
        auto host = std::make_unique<CardReaderHost>(
            platform::ComponentObject::create(QFile::encodeName(registryFile).toStdString(), ProgId));
        if (!host->object().control()) {
            *error = QStringLiteral("The component \"%1\" is no control").arg(QString::fromLatin1(ProgId));
            return nullptr;
        }
        return host;
    } catch (const std::exception& failure) {
        *error = QString::fromUtf8(failure.what());
    }
    return nullptr;
}

CardReaderHost::CardReaderHost(platform::ComponentObject object)
    : m_object(std::move(object))
{
    if (platform::Control* control = m_object.control())
        control->setSite(this);
}

CardReaderHost::~CardReaderHost()
{
    // The site is cleared before the host goes, so the control keeps no pointer to a destroyed
    // site.
    if (platform::Control* control = m_object.control())
        control->setSite(nullptr);
}

QString CardReaderHost::readCardNumber(const QString& photoFolder, QString* error)
{
    using platform::Argument;
    using platform::InvokeKind;
    try {
        // The calls run in a fixed order: flag, port search, photo folder, read, then the number;
        // an exception from any of them skips the rest.
        const Argument strict(std::int32_t(1));
        m_object.invoke(kFlag, InvokeKind::PropertyPut, std::span(&strict, 1));
        const Argument findAnew(std::int32_t(0));
        m_object.invoke(kSetPortNum, InvokeKind::Method, std::span(&findAnew, 1));
        const Argument folder(QFile::encodeName(photoFolder).toStdString());
        m_object.invoke(kPhotoPath, InvokeKind::PropertyPut, std::span(&folder, 1));
        // The read's return value is converted but not used; only the number asked for next is
        // returned.
        m_object.invoke(kReadCard, InvokeKind::Method, {}).toInt();
        return QString::fromStdString(m_object.invoke(kCardNo, InvokeKind::Method, {}).toString());
    } catch (const std::exception& failure) {
        *error = QString::fromUtf8(failure.what());
    }
    return {};
}

QImage CardReaderHost::render(const QSize& size) const
{
    QImage image(size, QImage::Format_RGB32);
    platform::Control* control = m_object.control();
    // A null image from an empty size, or a missing control, is returned without drawing.
    if (image.isNull() || !control)
        return image;
    // The control draws straight into the image's pixels, with bytesPerLine as the row stride
    // since rows may be padded.
    control->draw({reinterpret_cast<std::uint32_t*>(image.bits()), image.width(), image.height(),
                   static_cast<std::size_t>(image.bytesPerLine())});
    return image;
}

void CardReaderHost::showMessage(const std::string& title, const std::string& text, platform::MessageIcon icon) noexcept
{
    try {
        if (onMessage)
            onMessage(QString::fromStdString(title), QString::fromStdString(text), icon);
    } catch (...) {
        // Nothing may go back into the control.
    }
}

void CardReaderHost::invalidate() noexcept
{
    try {
        if (onInvalidate)
            onInvalidate();
    } catch (...) {
    }
}

std::string CardReaderHost::ambient(std::string_view name) const noexcept
{
    try {
        // A name not in the map gives an empty string.
        return ambients.value(QString::fromUtf8(name.data(), qsizetype(name.size()))).toStdString();
    } catch (...) {
        return {};
    }
}

} // namespace desk
