#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace platform {

// An opened USB reader, driven through the four operations of the reader's
// driver (named after its device-control codes). Each returns false when
// the driver refuses the operation.
class UsbReaderDevice {
public:
    virtual ~UsbReaderDevice() = default;

    // 0x222020: the first 7 bytes of a command frame (preamble and length).
    virtual bool startCommand(const std::uint8_t* bytes, std::size_t size) = 0;
    // 0x222024: the rest of the command frame (command, parameters, checksum).
    virtual bool finishCommand(const std::uint8_t* bytes, std::size_t size) = 0;
    // 0x222028: the reply header; up to size bytes into buffer, the count
    // delivered in *received.
    virtual bool readReplyHeader(std::uint8_t* buffer, std::size_t size, std::size_t* received) = 0;
    // 0x22202C: the reply body, as the header announced it.
    virtual bool readReplyBody(std::uint8_t* buffer, std::size_t size, std::size_t* received) = 0;
};

// Finds the reader among the USB devices and opens it.
class UsbReaderFinder {
public:
    virtual ~UsbReaderFinder() = default;
    // The opened reader, or null when none is present.
    virtual std::unique_ptr<UsbReaderDevice> open() = 0;
};

// Vendor and product id of the USB reader a deployment names.
struct UsbDeviceId {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    friend bool operator==(const UsbDeviceId&, const UsbDeviceId&) = default;
};

// "vvvv:pppp" in hexadecimal, as lsusb shows it; nothing for any other text.
std::optional<UsbDeviceId> parseUsbDeviceId(std::string_view text);

// The finder for the configured reader (through libusb-1.0), or, when none
// is configured, a finder that answers "not found" at once.
std::shared_ptr<UsbReaderFinder> makeUsbReaderFinder(std::optional<UsbDeviceId> configured);

} // namespace platform
