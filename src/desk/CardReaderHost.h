#pragma once

#include "platform/component/ComponentObject.h"
#include "platform/component/Control.h"

#include <QImage>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>

namespace desk {

// The desk's hold on the ID-card reader control: created by its identifier
// from the program folder's component registry and called late-bound by
// dispatch id. It is the control's site: the control's messages, redraw
// requests and ambient values go through the callbacks and map set here.
class CardReaderHost final : public platform::ControlSite {
public:
    static const char* const ProgId; // "CARDOVO.CardovoCtrl.1"

    // Ambient values the control reads: the serial devices of COM1, COM2,
    // ... (blank-separated) and the USB reader's "vvvv:pppp".
    static const QString SerialPortsAmbient;
    static const QString UsbDeviceAmbient;

    // The control of the registry; null with the component layer's
    // description in *error when it cannot be created.
    static std::unique_ptr<CardReaderHost> create(const QString& registryFile, QString* error);

    explicit CardReaderHost(platform::ComponentObject object);
    ~CardReaderHost();
    CardReaderHost(const CardReaderHost&) = delete;
    CardReaderHost& operator=(const CardReaderHost&) = delete;

    std::function<void(const QString& title, const QString& text, platform::MessageIcon icon)> onMessage;
    std::function<void()> onInvalidate;
    QMap<QString, QString> ambients;

    // One read as the desk does it: strict read sequence, the reader looked
    // for anew, the photo files into photoFolder, the read, and the card's
    // ID number (empty when no card was read). A failed call gives an empty
    // number and its description in *error.
    QString readCardNumber(const QString& photoFolder, QString* error);

    // The control's drawing at the given size (white without a photo).
    QImage render(const QSize& size) const;

    platform::ComponentObject& object() { return m_object; }

    // ControlSite
    void showMessage(const std::string& title, const std::string& text, platform::MessageIcon icon) noexcept override;
    void invalidate() noexcept override;
    std::string ambient(std::string_view name) const noexcept override;

private:
    platform::ComponentObject m_object;
};

} // namespace desk
