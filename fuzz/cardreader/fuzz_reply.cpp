// A reply as the USB link receives it: the link's result and data must
// match the in-memory reply parser's, and a reply claiming success is
// parsed as a base message.
#include "CardChecks.h"

#include "cardreader/link/ReaderLink.h"
#include "cardreader/protocol/Frame.h"

#include <algorithm>
#include <cstring>

namespace {

// Hands out the fuzz input as the reader's reply.
class InputDevice final : public platform::UsbReaderDevice {
public:
    // Every command succeeds. Header and body reads draw from one cursor, so the body continues
    // where the header stopped in the input.
    InputDevice(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool startCommand(const std::uint8_t*, std::size_t) override { return true; }
    bool finishCommand(const std::uint8_t*, std::size_t) override { return true; }
    bool readReplyHeader(std::uint8_t* buffer, std::size_t size, std::size_t* received) override
    {
        return take(buffer, size, received);
    }
    bool readReplyBody(std::uint8_t* buffer, std::size_t size, std::size_t* received) override
    {
        return take(buffer, size, received);
    }

private:
    bool take(std::uint8_t* buffer, std::size_t size, std::size_t* received)
    {
        // A read is clipped to the bytes left. At the end of the input it returns zero bytes with
        // success, so a short input reaches the link as a short reply, not as a failed read.
        const std::size_t count = std::min(size, m_size - m_at);
        std::memcpy(buffer, m_data + m_at, count);
        m_at += count;
        *received = count;
        return true;
    }
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace cardreader;
    // The link gets no ports; its USB device is set directly on the next lines.
    const ReaderPorts ports{{}, nullptr, {}};
    ReaderLink link(ports, kFirstUsbSelector, kTolerantReadMode, 115200);
    link.usb = std::make_unique<InputDevice>(data, size);
    const int result = ExchangeUsbFrame(commandFrame(ReaderCommand::ReadBaseMessage), link);
    // The same bytes go through the in-memory parser, and its result and data must match what the
    // link produced.
    const ParsedReply parsed = parseReply({data, size});
    if (result != parsed.result)
        fuzzcardreader::fail("link and parser disagree on the result");
    if (static_cast<std::size_t>(link.dataLength) != parsed.data.size()
        || !std::equal(parsed.data.begin(), parsed.data.end(), link.replyData().begin()))
        fuzzcardreader::fail("link and parser disagree on the data");
    // The data length must be non-negative and, with the data offset and one more byte, must fit
    // the reply capacity.
    if (link.dataLength < 0 || static_cast<std::size_t>(link.dataLength) + kDataOffset + 1 > kReplyCapacity)
        fuzzcardreader::fail("data beyond the reply buffer");
    // Only replies whose result is 144 are split and checked as base messages.
    if (result == 144)
        fuzzcardreader::checkBaseMessage(link.replyData());
    return 0;
}
