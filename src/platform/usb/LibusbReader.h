#pragma once

#include "platform/usb/UsbReader.h"

#include <memory>

struct libusb_context;

namespace platform {

// Opens the configured reader through libusb-1.0. The reader's own driver
// decides how its four operations travel over USB; here both halves of a
// command go out as one bulk (or interrupt) OUT transfer on the first
// interface, and replies are read from its IN endpoint and handed out as
// header and body. Not tried on a reader yet.
class LibusbReaderFinder final : public UsbReaderFinder {
public:
    explicit LibusbReaderFinder(UsbDeviceId id);
    std::unique_ptr<UsbReaderDevice> open() override;

private:
    UsbDeviceId m_id;
    std::shared_ptr<libusb_context> m_context;
};

} // namespace platform
