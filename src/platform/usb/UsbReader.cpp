/*
 * Turns a configured "vvvv:pppp" text into a vendor and product id and picks the reader finder
 * from it: the libusb finder when an id is given, otherwise a finder whose open() returns null at
 * once.
 */
#include "platform/usb/UsbReader.h"

#include "platform/usb/LibusbReader.h"

namespace platform {

namespace {

class NoUsbReader final : public UsbReaderFinder {
public:
    std::unique_ptr<UsbReaderDevice> open() override { return nullptr; }
};

std::optional<std::uint16_t> parseHex16(std::string_view text)
{
    // At most four hex digits, so the value always fits in 16 bits; "12345" is refused instead of
    // wrapping. Example: "04b4" goes 0, 4, 75, 1204, which is 0x04B4.
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    std::uint16_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = static_cast<std::uint16_t>(value * 16 + digit);
    }
    return value;
}

} // namespace

std::optional<UsbDeviceId> parseUsbDeviceId(std::string_view text)
{
    // Only the first colon splits; in "1:2:3" the product text is "2:3", which fails the hex
    // check.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto vendor = parseHex16(text.substr(0, colon));
    const auto product = parseHex16(text.substr(colon + 1));
    if (!vendor || !product)
        return std::nullopt;
    return UsbDeviceId{*vendor, *product};
}

std::shared_ptr<UsbReaderFinder> makeUsbReaderFinder(std::optional<UsbDeviceId> configured)
{
    if (!configured)
        return std::make_shared<NoUsbReader>();
    return std::make_shared<LibusbReaderFinder>(*configured);
}

} // namespace platform
