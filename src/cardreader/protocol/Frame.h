#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The reader's frames. A command frame is the preamble, a two-byte length
// (the bytes after it), the command code and parameter, further parameter
// bytes and an exclusive-or checksum of everything from the length on. A
// reply frame is the preamble, its length L, three status bytes, L - 4 data
// bytes and the checksum. Numbers are big-endian.
namespace cardreader {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::array<std::uint8_t, 5> kPreamble = {0xAA, 0xAA, 0xAA, 0x96, 0x69};
inline constexpr std::size_t kHeaderSize = 7; // preamble and length
inline constexpr std::size_t kReplyCapacity = 1296;
inline constexpr std::size_t kStatusOffset = 9; // status byte 3 of a reply
inline constexpr std::size_t kDataOffset = 10;  // first data byte of a reply
inline constexpr int kShortestReply = 4;        // L of a reply without data
inline constexpr int kLongestReply = static_cast<int>(kReplyCapacity - kHeaderSize);

// The commands the reader is sent; each has one fixed frame.
enum class ReaderCommand {
    SamIdQuery,       // 12 FF: security-module ID query, used to find the reader
    FindCard,         // 20 01
    SelectCard,       // 20 02
    ReadBaseMessage,  // 30 01: card text and photo
    FrameSizeSetting, // 61 FF 58
};

// A command frame from its code, parameter and further parameter bytes.
Bytes buildCommandFrame(std::uint8_t code, std::uint8_t parameter, std::span<const std::uint8_t> more = {});

// The fixed frame of a command.
std::span<const std::uint8_t> commandFrame(ReaderCommand command);

// A reply frame carrying the status bytes and data (used by the simulated
// reader and the tests).
Bytes buildReplyFrame(std::uint8_t status3, std::span<const std::uint8_t> data, std::uint8_t status1 = 0,
                      std::uint8_t status2 = 0);

// Exclusive-or of the bytes.
std::uint8_t xorOf(std::span<const std::uint8_t> bytes);

// The checks of a received reply, in the order the links apply them. Each
// gives the failure code, or nothing when the part is sound.
//
// The header: fewer than 7 bytes or another preamble give 2; an L below 4
// or beyond the capacity gives 241. On success *length holds L.
std::optional<int> replyHeaderFault(std::span<const std::uint8_t> header, int* length);
// The whole reply (header and L body bytes): an exclusive-or of bytes 5 to
// L + 6 other than 0 gives 3.
std::optional<int> replyChecksumFault(std::span<const std::uint8_t> reply, int length);

// A reply taken apart: the result code of the exchange and, when the reply
// was sound, where its data lies.
struct ParsedReply {
    int result = 0;
    std::span<const std::uint8_t> data;
};

// Applies the link's checks to a reply already in memory: a header or body
// shorter than announced gives 2, as a short read does on the link.
ParsedReply parseReply(std::span<const std::uint8_t> bytes);

} // namespace cardreader
