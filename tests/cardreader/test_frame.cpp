/*
 * Checks the reader protocol's framing. It compares the exact bytes that commandFrame gives for
 * each fixed command. It then classifies replies built with buildReplyFrame and then damaged in
 * length, checksum, preamble or size, checking parseReply's result code and data for each.
 */
#include "cardreader/protocol/Frame.h"
#include "cardreader/protocol/ResultCodes.h"

#include <gtest/gtest.h>

using namespace cardreader;

TEST(Frame, FixedCommandFramesByteForByte)
{
    const struct {
        ReaderCommand command;
        Bytes frame;
    } cases[] = {
        {ReaderCommand::SamIdQuery, {0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x03, 0x12, 0xFF, 0xEE}},
        {ReaderCommand::FindCard, {0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x03, 0x20, 0x01, 0x22}},
        {ReaderCommand::SelectCard, {0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x03, 0x20, 0x02, 0x21}},
        {ReaderCommand::ReadBaseMessage, {0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x03, 0x30, 0x01, 0x32}},
        {ReaderCommand::FrameSizeSetting, {0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x04, 0x61, 0xFF, 0x58, 0xC2}},
    };
    for (const auto& c : cases) {
        const auto frame = commandFrame(c.command);
        // The cast prints the command's number when a frame differs.
        EXPECT_EQ(Bytes(frame.begin(), frame.end()), c.frame) << static_cast<int>(c.command);
    }
}

TEST(Frame, ReplyCheckResults)
{
    const Bytes data = {1, 2, 3, 4, 5};
    const Bytes sound = buildReplyFrame(0x90, data);
    // Overwrites the two-byte big-endian length at offsets 5 and 6 without recomputing the
    // checksum.
    auto withLength = [](Bytes frame, int length) {
        frame[5] = static_cast<std::uint8_t>(length >> 8);
        frame[6] = static_cast<std::uint8_t>(length);
        return frame;
    };
    // Flips the lowest bit of one byte.
    auto changed = [](Bytes frame, std::size_t at) {
        frame[at] ^= 0x01;
        return frame;
    };
    const struct {
        const char* what;
        Bytes reply;
        int result;
        std::size_t dataLength;
    } cases[] = {
        {"sound", sound, 144, 5},
        {"status bytes 1 and 2 are not examined", buildReplyFrame(0x9F, data, 0x12, 0x34), 159, 5},
        {"no data", buildReplyFrame(0x80, {}), 128, 0},
        {"longest", buildReplyFrame(0x90, Bytes(1285, 7)), 144, 1285},
        {"L = 3", withLength(sound, 3), kReplyLength, 0},
        {"L = 1290", withLength(buildReplyFrame(0x90, Bytes(1286, 7)), 1290), kReplyLength, 0},
        {"L = 65535", withLength(sound, 65535), kReplyLength, 0},
        {"wrong checksum", changed(sound, sound.size() - 1), kReplyChecksum, 0},
        {"changed data", changed(sound, 11), kReplyChecksum, 0},
        {"changed preamble", changed(sound, 3), kReplyIncomplete, 0},
        {"header cut", Bytes(sound.begin(), sound.begin() + 6), kReplyIncomplete, 0},
        {"body cut", Bytes(sound.begin(), sound.end() - 1), kReplyIncomplete, 0},
        {"empty", {}, kReplyIncomplete, 0},
    };
    for (const auto& c : cases) {
        const ParsedReply parsed = parseReply(c.reply);
        EXPECT_EQ(parsed.result, c.result) << c.what;
        EXPECT_EQ(parsed.data.size(), c.dataLength) << c.what;
    }
    // The data view of a sound reply holds exactly the bytes given to buildReplyFrame.
    const ParsedReply parsed = parseReply(sound);
    EXPECT_EQ(Bytes(parsed.data.begin(), parsed.data.end()), data);
}
