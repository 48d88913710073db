#pragma once

#include "cardreader/protocol/Frame.h"
#include "platform/serial/SerialPort.h"
#include "platform/usb/UsbReader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace cardreader {

// Port selector values: 0 finds the reader, 1 to 999 is COMn, 1000 and
// above the USB reader.
inline constexpr int kFindReader = 0;
inline constexpr int kFirstUsbSelector = 1000;
inline constexpr int kFoundOnUsb = 1001;
// Read modes a link carries: strict stops at the first unexpected answer;
// tolerant reads even when no card was found.
inline constexpr int kStrictReadMode = 0;
inline constexpr int kTolerantReadMode = 2;
// Detection asks at most this many serial ports, COM1 first.
inline constexpr int kProbedSerialPorts = 16;

// Where a reader may be, as the deployment gives it: the device paths that
// stand for COM1, COM2, ..., the USB reader finder, the serial time-outs and
// the clock they run on (null: the monotonic clock).
struct ReaderPorts {
    std::vector<std::string> serialDevices;
    std::shared_ptr<platform::UsbReaderFinder> usb;
    platform::SerialTimeouts serialTimeouts;
    std::shared_ptr<platform::SerialClock> clock;
};

// The system's serial devices and no USB reader.
ReaderPorts defaultReaderPorts();

// The link of one card read: the open port or device, the settings it was
// made with and the last reply.
struct ReaderLink {
    ReaderLink(const ReaderPorts& ports, int portSelector, int flags, int baudRate)
        : ports(ports)
        , portSelector(portSelector)
        , flags(flags)
        , baudRate(baudRate)
    {
    }

    const ReaderPorts& ports;
    std::unique_ptr<platform::SerialPort> serial;
    std::unique_ptr<platform::UsbReaderDevice> usb;
    int portSelector;
    int flags;
    int baudRate;
    // The data of the last sound reply: dataLength bytes from reply byte 10.
    const std::uint8_t* data = nullptr;
    int dataLength = 0;
    std::array<std::uint8_t, kReplyCapacity> reply{};

    bool isOpen() const { return serial || usb; }
    void close();
    std::span<const std::uint8_t> replyData() const
    {
        return {data ? data : reply.data(), static_cast<std::size_t>(dataLength)};
    }
};

// Opens the device that stands for COMn at the baud rate; null when n names
// no configured port or the device cannot be opened.
std::unique_ptr<platform::SerialPort> OpenSerialPort(const ReaderPorts& ports, int n, int baudRate);

// One frame out and one reply in over the link's serial port. Returns the
// reply's status byte 3, or 1, 2, 3 or 241 (protocol/ResultCodes.h). The
// port is purged after every attempt.
int ExchangeSerialFrame(std::span<const std::uint8_t> frame, ReaderLink& link);

// Sends the security-module ID query to COM1 .. COM16 of the configured
// ports in turn; the first that answers 144 stays open in the link and
// becomes its port selector. Returns 144, or 1 when none answered.
int ProbeSerialPorts(ReaderLink& link);

// The USB reader, or null when none is configured or present.
std::unique_ptr<platform::UsbReaderDevice> OpenUsbReader(const ReaderPorts& ports);

// One frame out and one reply in through the USB reader's four operations.
// Results as for the serial link; there is nothing to purge.
int ExchangeUsbFrame(std::span<const std::uint8_t> frame, ReaderLink& link);

// Opens the link by its port selector: 0 finds the reader (USB first, then
// the serial ports) and records where it was found; 1 .. 999 opens COMn and
// 1000 or more the USB reader, without asking anything. Returns 144 when
// the link is open, else 1 (a negative selector included).
int OpenReader(ReaderLink& link);

// Sends a frame through the USB link when the selector is 1000 or more,
// else through the serial link.
int ExchangeFrame(std::span<const std::uint8_t> frame, ReaderLink& link);

} // namespace cardreader
