/*
 * Opens the card reader over a serial port or USB and exchanges command frames with it. OpenReader
 * chooses the link from portSelector: a negative value fails; kFindReader tries USB and then
 * serial ports 1 to kProbedSerialPorts, each with a SAM id query; values below kFirstUsbSelector
 * name a serial port; the rest use USB. ExchangeFrame then sends on the matching link, and both
 * exchanges read the header into link.reply, let finishReply check it and read the body, verify
 * the checksum, and leave data and dataLength pointing into the reply.
 */
#include "cardreader/link/ReaderLink.h"

#include "cardreader/protocol/ResultCodes.h"
#include "platform/serial/SerialDevices.h"

namespace cardreader {

namespace {

// The checks after the header arrived; the body is read by the caller's
// link through readBody.
template <typename ReadBody>
int finishReply(ReaderLink& link, ReadBody readBody)
{
    int length = 0;
    // replyHeaderFault fills length from the header; the body read, the checksum check and
    // dataLength all use it.
    if (auto fault = replyHeaderFault(std::span(link.reply).first(kHeaderSize), &length))
        return *fault;
    if (int failure = readBody(static_cast<std::size_t>(length)))
        return failure;
    if (auto fault = replyChecksumFault(link.reply, length))
        return *fault;
    // data points into link.reply, so it holds only until the next exchange overwrites the reply.
    link.data = link.reply.data() + kDataOffset;
    // Four bytes of the counted length are not data: a length of 10 leaves 6 data bytes.
    link.dataLength = length - 4;
    // The reply's status byte becomes the result, so a well-formed reply can still report a reader
    // failure.
    return link.reply[kStatusOffset];
}

} // namespace

ReaderPorts defaultReaderPorts()
{
    // The system's serial devices and a USB finder with no fixed device id; the remaining member
    // keeps its default.
    return ReaderPorts{platform::defaultSerialDevices(), platform::makeUsbReaderFinder(std::nullopt), {}};
}

void ReaderLink::close()
{
    serial.reset();
    usb.reset();
}

std::unique_ptr<platform::SerialPort> OpenSerialPort(const ReaderPorts& ports, int n, int baudRate)
{
    const std::string path = platform::serialDevicePath(ports.serialDevices, n);
    if (path.empty())
        return nullptr;
    auto port = std::make_unique<platform::SerialPort>();
    if (!port->open(path, baudRate, ports.serialTimeouts, ports.clock))
        return nullptr;
    return port;
}

int ExchangeSerialFrame(std::span<const std::uint8_t> frame, ReaderLink& link)
{
    // Cleared first, so a failed exchange leaves no stale data length.
    link.dataLength = 0;
    if (!link.serial)
        return kLinkFailed;
    platform::SerialPort& port = *link.serial;
    const int result = [&] {
        const long written = port.write(frame.data(), frame.size());
        if (written < 0)
            return kLinkFailed;
        // A short write or read is reported as an incomplete reply, kept apart from an I/O error.
        if (static_cast<std::size_t>(written) < frame.size())
            return kReplyIncomplete;
        const long header = port.read(link.reply.data(), kHeaderSize);
        if (header < 0)
            return kLinkFailed;
        if (static_cast<std::size_t>(header) < kHeaderSize)
            return kReplyIncomplete;
        return finishReply(link, [&](std::size_t length) {
            const long body = port.read(link.reply.data() + kHeaderSize, length);
            if (body < 0)
                return kLinkFailed;
            return static_cast<std::size_t>(body) < length ? kReplyIncomplete : 0;
        });
    }();
    // Purged after every outcome, so leftover bytes of a failed or partial reply do not lead the
    // next one.
    port.purge();
    return result;
}

int ProbeSerialPorts(ReaderLink& link)
{
    for (int n = 1; n <= kProbedSerialPorts; ++n) {
        link.serial = OpenSerialPort(link.ports, n, link.baudRate);
        if (!link.serial)
            continue;
        // A port counts as the reader only when it answers a SAM id query; its number is stored,
        // so later opens go to it directly.
        if (ExchangeSerialFrame(commandFrame(ReaderCommand::SamIdQuery), link) == kSuccess) {
            link.portSelector = n;
            return kSuccess;
        }
        // Closed before the next number is tried; when none answers, the link holds no serial
        // port.
        link.serial.reset();
    }
    return kLinkFailed;
}

std::unique_ptr<platform::UsbReaderDevice> OpenUsbReader(const ReaderPorts& ports)
{
    return ports.usb ? ports.usb->open() : nullptr;
}

int ExchangeUsbFrame(std::span<const std::uint8_t> frame, ReaderLink& link)
{
    link.dataLength = 0;
    if (!link.usb || frame.size() < kHeaderSize)
        return kLinkFailed;
    platform::UsbReaderDevice& device = *link.usb;
    // The frame's first kHeaderSize bytes start the command and the rest finish it.
    if (!device.startCommand(frame.data(), kHeaderSize)
        || !device.finishCommand(frame.data() + kHeaderSize, frame.size() - kHeaderSize))
        return kLinkFailed;
    std::size_t received = 0;
    if (!device.readReplyHeader(link.reply.data(), kHeaderSize, &received))
        return kLinkFailed;
    if (received != kHeaderSize)
        return kReplyIncomplete;
    return finishReply(link, [&](std::size_t length) {
        std::size_t body = 0;
        if (!device.readReplyBody(link.reply.data() + kHeaderSize, length, &body))
            return kLinkFailed;
        return body != length ? kReplyIncomplete : 0;
    });
}

int OpenReader(ReaderLink& link)
{
    if (link.portSelector < 0)
        return kLinkFailed;
    if (link.portSelector == kFindReader) {
        link.usb = OpenUsbReader(link.ports);
        if (link.usb) {
            if (ExchangeUsbFrame(commandFrame(ReaderCommand::SamIdQuery), link) == kSuccess) {
                // The found selector is stored, so later opens skip the search.
                link.portSelector = kFoundOnUsb;
                return kSuccess;
            }
            link.usb.reset();
        }
        return ProbeSerialPorts(link);
    }
    // An explicitly named port is opened without a probe, so success means only that the device
    // opened.
    if (link.portSelector < kFirstUsbSelector) {
        link.serial = OpenSerialPort(link.ports, link.portSelector, link.baudRate);
        return link.serial ? kSuccess : kLinkFailed;
    }
    link.usb = OpenUsbReader(link.ports);
    return link.usb ? kSuccess : kLinkFailed;
}

int ExchangeFrame(std::span<const std::uint8_t> frame, ReaderLink& link)
{
    // Routing follows portSelector alone, so OpenReader must have set the link up first.
    return link.portSelector >= kFirstUsbSelector ? ExchangeUsbFrame(frame, link) : ExchangeSerialFrame(frame, link);
}

} // namespace cardreader
