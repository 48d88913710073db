/*
 * Builds the reader's command and reply frames and checks received replies. Both builders write
 * the preamble, a big-endian length counting every byte after it, the body, and an exclusive-or
 * checksum over the length and body. parseReply applies replyHeaderFault and then
 * replyChecksumFault to a reply held in memory.
 */
#include "cardreader/protocol/Frame.h"

#include "cardreader/protocol/ResultCodes.h"

#include <algorithm>

namespace cardreader {

namespace {

void appendLength(Bytes& frame, std::size_t length)
{
    // Writes the high byte first: a length of 3 gives 00 03.
    frame.push_back(static_cast<std::uint8_t>(length >> 8));
    frame.push_back(static_cast<std::uint8_t>(length));
}

} // namespace

std::uint8_t xorOf(std::span<const std::uint8_t> bytes)
{
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes)
        sum ^= b;
    return sum;
}

Bytes buildCommandFrame(std::uint8_t code, std::uint8_t parameter, std::span<const std::uint8_t> more)
{
    Bytes frame(kPreamble.begin(), kPreamble.end());
    // The length counts the code, the parameter, the extra bytes and the checksum. FindCard gives
    // AA AA AA 96 69 00 03 20 01 22, where 22 = 00 ^ 03 ^ 20 ^ 01.
    appendLength(frame, 2 + more.size() + 1);
    frame.push_back(code);
    frame.push_back(parameter);
    frame.insert(frame.end(), more.begin(), more.end());
    // Because the checksum covers the length and body, a sound frame's bytes from offset 5 on XOR
    // to 0.
    frame.push_back(xorOf(std::span(frame).subspan(kPreamble.size())));
    return frame;
}

std::span<const std::uint8_t> commandFrame(ReaderCommand command)
{
    // The static frames are built on the first call, so the returned spans stay valid for the life
    // of the process.
    static const std::uint8_t frameSizeParameter[] = {0x58};
    static const Bytes frames[] = {
        buildCommandFrame(0x12, 0xFF),
        buildCommandFrame(0x20, 0x01),
        buildCommandFrame(0x20, 0x02),
        buildCommandFrame(0x30, 0x01),
        buildCommandFrame(0x61, 0xFF, frameSizeParameter),
    };
    // The array order follows the enum's order.
    return frames[static_cast<int>(command)];
}

Bytes buildReplyFrame(std::uint8_t status3, std::span<const std::uint8_t> data, std::uint8_t status1,
                      std::uint8_t status2)
{
    Bytes frame(kPreamble.begin(), kPreamble.end());
    appendLength(frame, 3 + data.size() + 1);
    frame.push_back(status1);
    frame.push_back(status2);
    frame.push_back(status3);
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(xorOf(std::span(frame).subspan(kPreamble.size())));
    return frame;
}

std::optional<int> replyHeaderFault(std::span<const std::uint8_t> header, int* length)
{
    if (header.size() < kHeaderSize || !std::equal(kPreamble.begin(), kPreamble.end(), header.begin()))
        return kReplyIncomplete;
    // Bytes 05 10 announce 1296, which exceeds 1289 (capacity 1296 minus the 7 header bytes) and
    // gives 241.
    const int announced = header[5] << 8 | header[6];
    if (announced < kShortestReply || announced > kLongestReply)
        return kReplyLength;
    *length = announced;
    return std::nullopt;
}

std::optional<int> replyChecksumFault(std::span<const std::uint8_t> reply, int length)
{
    // Covers the two length bytes and the L body bytes, including the checksum, so a sound reply
    // XORs to 0.
    if (xorOf(reply.subspan(5, static_cast<std::size_t>(length) + 2)) != 0)
        return kReplyChecksum;
    return std::nullopt;
}

ParsedReply parseReply(std::span<const std::uint8_t> bytes)
{
    int length = 0;
    if (auto fault = replyHeaderFault(bytes.first(std::min(bytes.size(), kHeaderSize)), &length))
        return {*fault, {}};
    const std::size_t total = kHeaderSize + static_cast<std::size_t>(length);
    if (bytes.size() < total)
        return {kReplyIncomplete, {}};
    if (auto fault = replyChecksumFault(bytes.first(total), length))
        return {*fault, {}};
    // L counts the three status bytes and the checksum, so the data has L - 4 bytes from offset
    // 10; L = 4 gives empty data.
    return {bytes[kStatusOffset], bytes.subspan(kDataOffset, static_cast<std::size_t>(length) - 4)};
}

} // namespace cardreader
