/*
 * Tests CardReader against a simulated serial reader and a fake USB reader. Each test builds
 * ReaderPorts from device paths, reads a card, and checks the returned status, the log of commands
 * the reader sent, and the decoded record and photo. The frame-size setting is process-wide, so
 * the fixture clears it before every test and the table test clears it before every case. Script
 * lines appended to the sample card override one answer by command code, with a status, data or
 * data length.
 */
#include "cardreader/protocol/ResultCodes.h"
#include "cardreader/record/CardReader.h"
#include "cardreader/record/Ucs2.h"

#include "support/reader/FakeUsbReader.h"
#include "support/reader/ReaderSimPeer.h"
#include "support/reader/SampleCard.h"

#include <gtest/gtest.h>

using namespace cardreader;
using testsupport::FakeUsbReader;
using testsupport::ReaderSimPeer;

namespace {

using Strings = std::vector<std::string>;

const char* const kCard = testsupport::kSampleCard;

// Without a given USB finder, the platform finder is made from nullopt; the third ReaderPorts
// member stays default.
ReaderPorts portsOf(std::vector<std::string> devices, std::shared_ptr<platform::UsbReaderFinder> usb = nullptr)
{
    return ReaderPorts{std::move(devices), usb ? usb : platform::makeUsbReaderFinder(std::nullopt), {}};
}

// Record fields are UTF-16, so tests compare them as UTF-8 literals.
std::string utf8(const std::u16string& text)
{
    return toUtf8(text);
}

class CardReaderTest : public ::testing::Test {
protected:
    // The frame-size flag outlives reader objects; without this reset, an earlier test would hide
    // the 61 FF 58 command from a later one.
    void SetUp() override { resetFrameSizeSettingForTests(); }
};

} // namespace

TEST_F(CardReaderTest, StrictReadOfACardAndTheCommandsItTook)
{
    ReaderSimPeer sim(kCard);
    ASSERT_FALSE(sim.devicePath().empty());
    CardReader reader(portsOf({sim.devicePath()}));
    reader.setReadMode(kStrictReadMode);
    int ended = 0;
    reader.setReadEnded([&] { ++ended; });

    ASSERT_EQ(reader.ReadCard(), kSuccess);
    EXPECT_EQ(reader.lastStatus(), kSuccess);
    EXPECT_EQ(ended, 1);
    // 12 FF appears only while the port is being detected, and 61 FF 58 is the frame-size setting;
    // then come find (20 01), select (20 02) and read (30 01).
    EXPECT_EQ(sim.commandLog(), (Strings{"12 FF", "61 FF 58", "20 01", "20 02", "30 01"}));
    EXPECT_EQ(reader.portSelector(), 1);
    EXPECT_TRUE(frameSizeSettingSent());

    const CardRecord& card = reader.record();
    // The name keeps its padding from the card text: two characters followed by 13 blanks.
    EXPECT_EQ(utf8(card.name), "张三" + std::string(13, ' '));
    EXPECT_EQ(utf8(card.sexText), "女");
    EXPECT_EQ(utf8(card.nationName), "汉");
    EXPECT_EQ(utf8(card.birthDate), "19800507");
    EXPECT_EQ(utf8(card.address), "北京市东城区景山前街4号");
    EXPECT_EQ(utf8(card.idNumber), "11010119800507002X");
    EXPECT_EQ(utf8(card.authority), "北京市公安局东城分局");
    EXPECT_EQ(utf8(card.validFrom), "20050102");
    EXPECT_EQ(utf8(card.validTo), "长期");
    ASSERT_EQ(reader.photo().size(), 1024u);
    // The sample photo's bytes follow position*7+3, so byte 5 is 38.
    EXPECT_EQ(reader.photo()[5], static_cast<std::uint8_t>(5 * 7 + 3));

    // The reader found is used directly, and the frame-size setting is not
    // sent again.
    sim.clearLog();
    ASSERT_EQ(reader.ReadCard(), kSuccess);
    EXPECT_EQ(sim.commandLog(), (Strings{"20 01", "20 02", "30 01"}));

    // Nor by a second reader object in the same process.
    sim.clearLog();
    CardReader second(portsOf({sim.devicePath()}));
    ASSERT_EQ(second.ReadCard(), kSuccess);
    // A new object has no port selector, so it detects again with 12 FF but skips the already sent
    // frame-size setting.
    EXPECT_EQ(sim.commandLog(), (Strings{"12 FF", "20 01", "20 02", "30 01"}));
}

TEST_F(CardReaderTest, DetectionKeepsTheSecondPortForTheNextRead)
{
    ReaderSimPeer sim(kCard);
    CardReader reader(portsOf({"/nonexistent/ttyUSB0", sim.devicePath()}));
    ASSERT_EQ(reader.ReadCard(), kSuccess);
    // Selector 2 is the second device path, counted from 1; the missing first path was skipped.
    EXPECT_EQ(reader.portSelector(), 2);
    sim.clearLog();
    ASSERT_EQ(reader.ReadCard(), kSuccess);
    EXPECT_EQ(sim.commandLog(), (Strings{"20 01", "20 02", "30 01"}));
    EXPECT_EQ(utf8(reader.record().idNumber), "11010119800507002X");
}

TEST_F(CardReaderTest, ReadSequenceByModeAndAnswer)
{
    // In strict mode a read stops at the first failing step. In tolerant mode it carries on past a
    // no-card find or a failed select, but another find failure stops it after 20 01; a failing
    // frame-size answer is never the status.
    const struct {
        const char* what;
        int mode;
        std::string script;
        int status;
        Strings commands;
    } cases[] = {
        {"strict, no card", kStrictReadMode, "", kNoCard, {"61 FF 58", "20 01"}},
        {"strict, select fails",
         kStrictReadMode,
         std::string(kCard) + "answer 2002 status=129\n",
         kSelectFailed,
         {"61 FF 58", "20 01", "20 02"}},
        // Success to find card ends a strict read with that answer; its data
        // is no base message.
        {"strict, find answers success",
         kStrictReadMode,
         std::string(kCard) + "answer 2001 status=144\n",
         kReplyLength,
         {"61 FF 58", "20 01"}},
        {"tolerant, no card", kTolerantReadMode, "", 65, {"61 FF 58", "20 01", "20 02", "30 01"}},
        {"tolerant, select fails",
         kTolerantReadMode,
         std::string(kCard) + "answer 2002 status=129\n",
         kSuccess,
         {"61 FF 58", "20 01", "20 02", "30 01"}},
        {"tolerant, find fails otherwise",
         kTolerantReadMode,
         std::string(kCard) + "answer 2001 status=65\n",
         65,
         {"61 FF 58", "20 01"}},
        {"frame-size answer is not reported",
         kTolerantReadMode,
         std::string(kCard) + "answer 61FF status=1\n",
         kSuccess,
         {"61 FF 58", "20 01", "20 02", "30 01"}},
    };
    for (const auto& c : cases) {
        resetFrameSizeSettingForTests();
        ReaderSimPeer sim(c.script);
        CardReader reader(portsOf({sim.devicePath()}));
        // A preset selector skips detection, so no case logs 12 FF.
        reader.setPortSelector(1);
        reader.setReadMode(c.mode);
        EXPECT_EQ(reader.ReadCard(), c.status) << c.what;
        EXPECT_EQ(sim.commandLog(), c.commands) << c.what;
        // Any failed read must leave the record empty, not a partly decoded one.
        if (c.status != kSuccess) {
            EXPECT_EQ(reader.record(), CardRecord{}) << c.what;
        }
    }
}

TEST_F(CardReaderTest, ABaseMessageTooShortForTheTextIsNoCard)
{
    // Below 260 data bytes the answer is too short for the header and text, giving kReplyLength
    // and no record. Bytes past 260 are the photo, up to 1024: 300 gives 40 and 1284 gives 1024.
    const struct {
        std::size_t dataLength;
        int status;
        std::size_t photo;
    } cases[] = {
        {0, kReplyLength, 0}, {259, kReplyLength, 0}, {260, kSuccess, 0}, {300, kSuccess, 40}, {1284, kSuccess, 1024}};
    // One sim and one reader serve all cases; only the answer to 30 01 changes between reads.
    ReaderSimPeer sim(kCard);
    CardReader reader(portsOf({sim.devicePath()}));
    reader.setPortSelector(1);
    for (const auto& c : cases) {
        sim.setScript(std::string(kCard) + "answer 3001 datalen=" + std::to_string(c.dataLength) + "\n");
        EXPECT_EQ(reader.ReadCard(), c.status) << c.dataLength;
        EXPECT_EQ(reader.photo().size(), c.photo) << c.dataLength;
        EXPECT_EQ(reader.record().idNumber.empty(), c.status != kSuccess) << c.dataLength;
    }
}

TEST_F(CardReaderTest, PhotoLengthIsHeldToWhatTheDataHolds)
{
    // Text length 250 puts the photo 6 bytes early; the photo length field
    // asks for more than there is.
    ReaderSimPeer sim(std::string(kCard) + "answer 3001 data=" + std::string("00FA0FFF") + " datalen=1284\n");
    CardReader reader(portsOf({sim.devicePath()}));
    reader.setPortSelector(1);
    ASSERT_EQ(reader.ReadCard(), kSuccess);
    // The photo starts after the 4-byte header and 250 text bytes, so it holds 1284 - 254 = 1030
    // bytes, not the 0x0FFF the length field asks for.
    EXPECT_EQ(reader.photo().size(), 1284u - 4 - 250);
}

TEST_F(CardReaderTest, PhotoStepDecidesTheStatusAndKeepsTheText)
{
    ReaderSimPeer sim(kCard);
    CardReader reader(portsOf({sim.devicePath()}));
    std::size_t photoSize = 0;
    bool usb = true;
    // The step receives the decoded record, the photo bytes and whether the link is USB; its
    // return value becomes ReadCard's status, while the text stays in the record.
    reader.setPhotoStep([&](const CardRecord& record, std::span<const std::uint8_t> photo, bool overUsb) {
        EXPECT_EQ(utf8(record.idNumber), "11010119800507002X");
        photoSize = photo.size();
        usb = overUsb;
        return -3;
    });
    EXPECT_EQ(reader.ReadCard(), -3);
    EXPECT_EQ(reader.lastStatus(), -3);
    EXPECT_EQ(photoSize, 1024u);
    // A serial sim port is reported to the step as not USB.
    EXPECT_FALSE(usb);
    EXPECT_EQ(utf8(reader.record().idNumber), "11010119800507002X");

    // A read that fails clears the last card.
    sim.setScript("");
    // A failed read resets both the record and the photo kept from the previous card.
    EXPECT_EQ(reader.ReadCard(), 65);
    EXPECT_EQ(reader.record(), CardRecord{});
    EXPECT_TRUE(reader.photo().empty());
}

TEST_F(CardReaderTest, ACardOverUsb)
{
    CardRecord card;
    card.name = u"李四";
    card.idNumber = u"110101199001010011";
    auto usb = std::make_shared<FakeUsbReader>();
    usb->state().answer = [&](const FakeUsbReader::Bytes& command) {
        // Bytes 7 and 8 of a command frame carry its command code, high byte first.
        const int code = command[7] << 8 | command[8];
        if (code == 0x2001)
            return buildReplyFrame(kCardFound, {});
        if (code != 0x3001)
            return buildReplyFrame(kSuccess, {});
        const auto text = BuildCardTextBlock(card);
        // Header fields give a text length of 0x0100 = 256 and a photo length of 0x10 = 16,
        // matching the 16 bytes appended after the text.
        Bytes data = {0x01, 0x00, 0x00, 0x10};
        data.insert(data.end(), text.begin(), text.end());
        data.resize(data.size() + 16, 0x77);
        return buildReplyFrame(kSuccess, data);
    };
    // No serial paths are given, so only the USB finder can supply a reader.
    CardReader reader(portsOf({}, usb));
    bool overUsb = false;
    reader.setPhotoStep([&](const CardRecord&, std::span<const std::uint8_t> photo, bool usbLink) {
        overUsb = usbLink;
        return photo.size() == 16 ? kSuccess : kFileFailed;
    });
    ASSERT_EQ(reader.ReadCard(), kSuccess);
    // kFoundOnUsb takes the place of a port number when the reader was reached over USB.
    EXPECT_EQ(reader.portSelector(), kFoundOnUsb);
    EXPECT_TRUE(overUsb);
    EXPECT_EQ(utf8(reader.record().idNumber), "110101199001010011");
    EXPECT_EQ(usb->state().commands.size(), 5u);
    // The USB link is closed once by the end of the read.
    EXPECT_EQ(usb->state().closed, 1);
}

TEST_F(CardReaderTest, NoReaderAnywhere)
{
    CardReader reader(portsOf({"/nonexistent/ttyUSB0"}));
    int ended = 0;
    reader.setReadEnded([&] { ++ended; });
    // Before any read, the last status reads as kSuccess.
    EXPECT_EQ(reader.lastStatus(), kSuccess);
    EXPECT_EQ(reader.ReadCard(), kLinkFailed);
    EXPECT_EQ(reader.lastStatus(), kLinkFailed);
    // Failed detection leaves the selector at kFindReader, and without a reader no frame-size
    // setting is sent.
    EXPECT_EQ(reader.portSelector(), kFindReader);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(frameSizeSettingSent());
    // Setting the selector to -3 with only a missing path still ends in kLinkFailed.
    reader.setPortSelector(-3);
    EXPECT_EQ(reader.ReadCard(), kLinkFailed);
}
