#include "cardreader/record/CardReader.h"

#include "cardreader/protocol/ResultCodes.h"

#include <algorithm>
#include <memory>
#include <new>

namespace cardreader {

namespace {

bool g_frameSizeSettingSent = false;

// Base message layout: text length, photo length, then the text block.
constexpr std::size_t kBaseMessageHead = 4;

} // namespace

bool frameSizeSettingSent()
{
    return g_frameSizeSettingSent;
}

void resetFrameSizeSettingForTests()
{
    g_frameSizeSettingSent = false;
}

int RunReadSequence(ReaderLink& link)
{
    const bool strict = link.flags == kStrictReadMode;
    const int found = ExchangeFrame(commandFrame(ReaderCommand::FindCard), link);
    if (found != kCardFound && (strict || found != kNoCard))
        return found;
    const int selected = ExchangeFrame(commandFrame(ReaderCommand::SelectCard), link);
    if (strict && selected != kSuccess)
        return selected;
    return ExchangeFrame(commandFrame(ReaderCommand::ReadBaseMessage), link);
}

std::optional<BaseMessage> SplitBaseMessage(std::span<const std::uint8_t> data)
{
    if (data.size() < kBaseMessageHead + kCardTextSize)
        return std::nullopt;
    // The text length counts at most a text block; the photo file takes at
    // most 1024 bytes of the photo (photo/PhotoFile.h).
    const std::size_t textLength =
        std::min<std::size_t>(static_cast<std::size_t>(data[0] << 8 | data[1]), kCardTextSize);
    const std::size_t photoLength = static_cast<std::size_t>(data[2] << 8 | data[3]);
    const std::size_t photoStart = std::min(kBaseMessageHead + textLength, data.size());
    const std::size_t photoSize = std::min(photoLength, data.size() - photoStart);
    return BaseMessage{data.subspan(kBaseMessageHead).first<kCardTextSize>(), data.subspan(photoStart, photoSize)};
}

CardReader::CardReader(ReaderPorts ports)
    : m_ports(std::move(ports))
{
}

int CardReader::ReadCard()
{
    m_record = CardRecord{};
    m_photo.clear();
    int status;
    try {
        auto link = std::make_unique<ReaderLink>(m_ports, m_portSelector, m_readMode, m_baudRate);
        status = read(*link);
    } catch (const std::bad_alloc&) {
        status = kOutOfMemory;
    }
    m_lastStatus = status;
    if (m_readEnded)
        m_readEnded();
    return status;
}

int CardReader::read(ReaderLink& link)
{
    if (const int opened = OpenReader(link); opened != kSuccess)
        return opened;
    m_portSelector = link.portSelector;
    if (!g_frameSizeSettingSent) {
        // Sent at most once per process, whatever the reader answers; the
        // answer is not reported.
        g_frameSizeSettingSent = true;
        ExchangeFrame(commandFrame(ReaderCommand::FrameSizeSetting), link);
    }
    const int status = RunReadSequence(link);
    if (status != kSuccess)
        return status;
    // A reply that claims success without the whole text block is not a card.
    const auto message = SplitBaseMessage(link.replyData());
    if (!message)
        return kReplyLength;
    ParseBaseMessage(message->text, m_record);
    m_photo.assign(message->photo.begin(), message->photo.end());
    if (m_photoStep)
        return m_photoStep(m_record, m_photo, link.portSelector >= kFirstUsbSelector);
    return status;
}

} // namespace cardreader
