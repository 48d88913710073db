/*
 * Checks how text of the form "vendor:product" is parsed into a USB device id, and checks that a
 * finder with no configured id opens nothing.
 */
#include "platform/usb/UsbReader.h"

#include <gtest/gtest.h>

using platform::UsbDeviceId;

TEST(UsbReader, DeviceIdTextIsVendorColonProductInHex)
{
    // Hex digits may be upper or lower case.
    EXPECT_EQ(platform::parseUsbDeviceId("0400:c35A"), (UsbDeviceId{0x0400, 0xC35A}));
    EXPECT_EQ(platform::parseUsbDeviceId("1:2"), (UsbDeviceId{1, 2}));
    // Rejected: an empty half, more than four digits, a 0x prefix, a space, a non-hex digit, or a
    // third part.
    for (const char* bad : {"", "0400", "0400:", ":c35a", "04000:1", "0x04:1", "04 0:1", "g400:1", "1:2:3"})
        EXPECT_FALSE(platform::parseUsbDeviceId(bad)) << bad;
}

TEST(UsbReader, WithoutAConfiguredReaderNothingIsFound)
{
    EXPECT_EQ(platform::makeUsbReaderFinder(std::nullopt)->open(), nullptr);
}
