/*
 * Drives ReaderLink against simulated serial readers and a fake USB reader, checking the status
 * each exchange returns, the reply bytes it keeps and how long it waits. Each test builds
 * ReaderPorts with the local helper, constructs a link with a port selector, calls OpenReader, and
 * then calls ExchangeSerialFrame or ExchangeFrame. The selector decides the path: a numbered
 * serial port opens with no query, a USB selector opens the fake device, and kFindReader probes
 * ports until one answers. The SimulatedReaders object is passed as the serial clock, so time-outs
 * advance its nowMs() instead of real time.
 */
#include "cardreader/link/ReaderLink.h"
#include "cardreader/protocol/ResultCodes.h"

#include "support/reader/FakeUsbReader.h"
#include "support/reader/ReaderSimPeer.h"
#include "support/reader/SimulatedReaders.h"

#include <gtest/gtest.h>

using namespace cardreader;
using testsupport::FakeUsbReader;
using testsupport::ReaderSimPeer;
using testsupport::SimulatedReaders;

namespace {

using Strings = std::vector<std::string>;

// Builds the ports from the listed device paths, in order. When no USB finder is given, the one
// from platform::makeUsbReaderFinder(std::nullopt) is used. The third member is left empty. A null
// clock is passed through as it stands.
ReaderPorts serialPorts(std::vector<std::string> devices, std::shared_ptr<platform::UsbReaderFinder> usb = nullptr,
                        std::shared_ptr<platform::SerialClock> clock = nullptr)
{
    return ReaderPorts{
        std::move(devices), usb ? usb : platform::makeUsbReaderFinder(std::nullopt), {}, std::move(clock)};
}

// A reader on the simulated clock; null (and the test failed) when it
// cannot be made.
SimulatedReaders::Reader* addReader(SimulatedReaders& readers, const std::string& script)
{
    // Filled in by addReader when the script cannot be used, so that the failed expectation shows
    // why.
    std::string problem;
    SimulatedReaders::Reader* reader = readers.addReader(script, &problem);
    EXPECT_TRUE(reader) << problem;
    return reader;
}

// Every command sent to this fake gets the same reply frame: the given status with sixteen 0x11
// bytes, which is why a probe leaves dataLength at 16.
std::shared_ptr<FakeUsbReader> usbReaderAnswering(int status)
{
    auto reader = std::make_shared<FakeUsbReader>();
    reader->state().answer = [status](const FakeUsbReader::Bytes&) {
        return buildReplyFrame(static_cast<std::uint8_t>(status), Bytes(16, 0x11));
    };
    return reader;
}

} // namespace

// One simulated reader answers the find-card command a different way each
// time; the link's result follows each answer, and a damaged answer leaves
// nothing behind for the next exchange. The time-outs pass on the readers'
// clock.
TEST(ReaderLink, SerialRepliesAgainstTheSimulator)
{
    // The nine script lines are used one per exchange, in order, because each has times=1.
    auto readers = std::make_shared<SimulatedReaders>();
    SimulatedReaders::Reader* sim = addReader(*readers,
                                              "answer 2001 times=1 status=144 length=3 truncate=7\n"
                                              "answer 2001 times=1 status=144 datalen=1285\n"
                                              "answer 2001 times=1 status=144 datalen=1286 truncate=7\n"
                                              "answer 2001 times=1 status=159 bad-checksum\n"
                                              "answer 2001 times=1 status=145 s1=0x12 s2=0x34 data=0102\n"
                                              "answer 2001 times=1 status=159 delay=1500\n"
                                              "answer 2001 times=1 status=159 truncate=4\n"
                                              "answer 2001 times=1 bad-preamble\n"
                                              "answer 2001 times=1 status=144 data=\n");
    ASSERT_TRUE(sim);
    const ReaderPorts ports = serialPorts({sim->devicePath()}, nullptr, readers);
    // Selector 1 is the first, and only, device path given.
    ReaderLink link(ports, 1, kTolerantReadMode, 115200);
    ASSERT_EQ(OpenReader(link), kSuccess);
    const auto find = commandFrame(ReaderCommand::FindCard);

    // The header declares a length of 3, which the link refuses with kReplyLength.
    EXPECT_EQ(ExchangeSerialFrame(find, link), kReplyLength) << "L = 3";

    // A data length of 1285 gives the L of 1289 named in the message. This passes, so the link
    // accepts a body of that size.
    ASSERT_EQ(ExchangeSerialFrame(find, link), kSuccess) << "L = 1289";
    ASSERT_EQ(link.dataLength, 1285);
    // The simulator fills generated data as i*7+3, truncated to a byte, so every position is
    // checked and a shifted or dropped byte is caught.
    for (int i = 0; i < link.dataLength; ++i)
        ASSERT_EQ(link.data[i], static_cast<std::uint8_t>(i * 7 + 3)) << i;

    // Only the header was sent: the length is refused before the body is
    // waited for, which would have timed out.
    auto start = readers->nowMs();
    // A data length one larger, 1286, makes L 1290. The link refuses it, and dataLength is reset
    // to 0 even though the earlier reply had set it to 1285.
    EXPECT_EQ(ExchangeSerialFrame(find, link), kReplyLength) << "L = 1290";
    EXPECT_EQ(link.dataLength, 0);
    EXPECT_EQ(readers->nowMs(), start) << "no wait for the body";

    // The frame arrives whole but the checksum is altered, so the link reports a checksum error
    // and keeps no data.
    EXPECT_EQ(ExchangeSerialFrame(find, link), kReplyChecksum);
    EXPECT_EQ(link.dataLength, 0);

    // A status other than success is returned to the caller as it stands, and the data from that
    // reply can still be read through replyData().
    EXPECT_EQ(ExchangeSerialFrame(find, link), 145);
    EXPECT_EQ(Bytes(link.replyData().begin(), link.replyData().end()), (Bytes{1, 2}));

    // The gap between bytes is bounded only once the reply has begun: a
    // reply 1.5 s late, longer than the 1 s interval, is still read.
    start = readers->nowMs();
    // The simulated clock moves by exactly the script's delay of 1500 ms, which shows the link
    // waited for the first byte and no longer.
    EXPECT_EQ(ExchangeSerialFrame(find, link), kCardFound) << "late reply";
    EXPECT_EQ(readers->nowMs() - start, 1500);

    // Four bytes, then silence: the read ends on the interval, well before
    // the total time-out.
    start = readers->nowMs();
    // The lower bound is the gap between bytes that ended the read. The upper bound stays below
    // the 3000 ms that a silent port takes, in later tests.
    EXPECT_EQ(ExchangeSerialFrame(find, link), kReplyIncomplete) << "cut header";
    EXPECT_GE(readers->nowMs() - start, 1000);
    EXPECT_LT(readers->nowMs() - start, 3000);

    // The rest of this reply is purged unread.
    EXPECT_EQ(ExchangeSerialFrame(find, link), kReplyIncomplete) << "preamble";

    // The last script line answers with empty data. A clean kSuccess here shows that nothing from
    // the cut or damaged replies was left in the port.
    EXPECT_EQ(ExchangeSerialFrame(find, link), kSuccess) << "the next exchange is clean";
    EXPECT_EQ(link.dataLength, 0);
    // All nine exchanges sent the find-card command, including the ones that followed a failed
    // reply.
    EXPECT_EQ(sim->commandLog(), Strings(9, "20 01"));
}

TEST(ReaderLink, DetectionSkipsASilentPortAndKeepsTheAnsweringOne)
{
    auto readers = std::make_shared<SimulatedReaders>();
    // This port never answers, so the probe has to wait out its time-out before detection moves on
    // to the next port.
    SimulatedReaders::Reader* silent = addReader(*readers, "answer any silent\n");
    SimulatedReaders::Reader* sim = addReader(*readers, "");
    ASSERT_TRUE(silent && sim);
    auto usb = std::make_shared<FakeUsbReader>();
    // With no USB reader present, detection has to find a serial port.
    usb->state().present = false;
    const ReaderPorts ports =
        serialPorts({silent->devicePath(), sim->devicePath(), "/nonexistent/ttyUSB7"}, usb, readers);
    ReaderLink link(ports, kFindReader, kTolerantReadMode, 115200);
    EXPECT_EQ(OpenReader(link), kSuccess);
    // Selector 2 is the second path in the list, the port that answered. The probe did not go on
    // to the missing third path.
    EXPECT_EQ(link.portSelector, 2);
    EXPECT_TRUE(link.serial);
    // Each probed port received the same query once; the command log records it as "12 FF".
    EXPECT_EQ(silent->commandLog(), Strings{"12 FF"});
    EXPECT_EQ(sim->commandLog(), Strings{"12 FF"});
    // The silent port was given up after the read time-out.
    EXPECT_GE(readers->nowMs(), 3000);
    // The link stays on the port that answered.
    EXPECT_EQ(ExchangeFrame(commandFrame(ReaderCommand::FindCard), link), kNoCard);
}

TEST(ReaderLink, AFixedPortOpensWithoutAQueryAndTimesOutOnTheFirstExchange)
{
    auto readers = std::make_shared<SimulatedReaders>();
    SimulatedReaders::Reader* silent = addReader(*readers, "answer any silent\n");
    ASSERT_TRUE(silent);
    const ReaderPorts ports =
        serialPorts({"/nonexistent/1", "/nonexistent/2", "/nonexistent/3", "/nonexistent/4", silent->devicePath()},
                    nullptr, readers);
    // Selector 5 picks the fifth path, the silent reader. The four missing paths before it are not
    // opened.
    ReaderLink link(ports, 5, kTolerantReadMode, 115200);
    ASSERT_EQ(OpenReader(link), kSuccess);
    EXPECT_TRUE(silent->commandLog().empty());
    // No reply comes at all, so the exchange reports kReplyIncomplete after the 3000 ms time-out
    // instead of failing at open.
    EXPECT_EQ(ExchangeFrame(commandFrame(ReaderCommand::FindCard), link), kReplyIncomplete);
    EXPECT_GE(readers->nowMs(), 3000);
    EXPECT_EQ(silent->commandLog(), Strings{"20 01"});
}

TEST(ReaderLink, PortsThatAreNotThereFailAtOnce)
{
    auto readers = std::make_shared<SimulatedReaders>();
    const ReaderPorts ports = serialPorts({"/nonexistent/ttyUSB0", "/nonexistent/ttyUSB1"}, nullptr, readers);
    // Each of these selectors fails at once when the paths do not exist, whether it is negative,
    // in range or beyond the list.
    for (int selector : {-1, -1000, 1, 2, 3, 999}) {
        ReaderLink link(ports, selector, kTolerantReadMode, 115200);
        EXPECT_EQ(OpenReader(link), kLinkFailed) << selector;
        EXPECT_FALSE(link.isOpen());
    }
    ReaderLink finding(ports, kFindReader, kTolerantReadMode, 115200);
    EXPECT_EQ(OpenReader(finding), kLinkFailed);
    // A failed detection leaves the selector as kFindReader, not as a port number.
    EXPECT_EQ(finding.portSelector, kFindReader);
    ReaderLink unopened(ports, 1, kTolerantReadMode, 115200);
    // An exchange on a link that was never opened fails with kLinkFailed and sends nothing.
    EXPECT_EQ(ExchangeFrame(commandFrame(ReaderCommand::FindCard), unopened), kLinkFailed);
    // Nothing waited for an answer.
    EXPECT_EQ(readers->nowMs(), 0);
    // Neither the opens nor the exchange waited for a reply, so the simulated clock was never
    // consulted.
    EXPECT_EQ(readers->waits(), 0);
}

TEST(ReaderLink, DetectionFindsAUsbReaderThatAnswers)
{
    auto usb = usbReaderAnswering(kSuccess);
    // The serial path does not exist, so only the fake USB reader can be found.
    const ReaderPorts ports = serialPorts({"/nonexistent/ttyUSB0"}, usb);
    ReaderLink link(ports, kFindReader, kTolerantReadMode, 115200);
    ASSERT_EQ(OpenReader(link), kSuccess);
    EXPECT_EQ(link.portSelector, kFoundOnUsb);
    // The probe is one USB exchange: start and finish the command, then read the header and the
    // body.
    EXPECT_EQ(usb->state().operations, (Strings{"start", "finish", "header", "body"}));
    const auto query = commandFrame(ReaderCommand::SamIdQuery);
    ASSERT_EQ(usb->state().commands.size(), 1u);
    EXPECT_EQ(usb->state().commands[0], Bytes(query.begin(), query.end()));
    // The sixteen bytes come from the fake's reply to the query.
    EXPECT_EQ(link.dataLength, 16);

    // Frames now go through the USB link.
    EXPECT_EQ(ExchangeFrame(commandFrame(ReaderCommand::FindCard), link), kSuccess);
    EXPECT_EQ(usb->state().commands.size(), 2u);
    // The USB reader that answered stays open for later frames.
    EXPECT_EQ(usb->state().closed, 0);
}

TEST(ReaderLink, AUsbReaderThatRefusesIsClosedAndTheSerialPortsAreTried)
{
    // The fake answers the query with kNoCard, which detection treats as a refusal.
    auto usb = usbReaderAnswering(kNoCard);
    ReaderSimPeer sim("");
    const ReaderPorts ports = serialPorts({sim.devicePath()}, usb);
    ReaderLink link(ports, kFindReader, kTolerantReadMode, 115200);
    ASSERT_EQ(OpenReader(link), kSuccess);
    EXPECT_EQ(usb->state().opened, 1);
    // It was opened once and closed once, so a refused USB reader is not left open.
    EXPECT_EQ(usb->state().closed, 1);
    EXPECT_FALSE(link.usb);
    EXPECT_EQ(link.portSelector, 1);
    EXPECT_EQ(sim.commandLog(), Strings{"12 FF"});
}

TEST(ReaderLink, UsbSelectorsOpenTheReaderWithoutAQuery)
{
    // Each of these selectors opens the USB reader directly, with no query sent.
    for (int selector : {1000, 1001, 5000}) {
        auto usb = usbReaderAnswering(kSuccess);
        const ReaderPorts ports = serialPorts({}, usb);
        ReaderLink link(ports, selector, kTolerantReadMode, 115200);
        EXPECT_EQ(OpenReader(link), kSuccess) << selector;
        EXPECT_EQ(link.portSelector, selector);
        EXPECT_EQ(usb->state().opened, 1);
        EXPECT_TRUE(usb->state().commands.empty());
    }
    auto absent = std::make_shared<FakeUsbReader>();
    absent->state().present = false;
    const ReaderPorts ports = serialPorts({}, absent);
    ReaderLink link(ports, 1000, kTolerantReadMode, 115200);
    // A USB selector has no serial fallback, so an absent device fails the open.
    EXPECT_EQ(OpenReader(link), kLinkFailed);
}

TEST(ReaderLink, UsbReplyChecks)
{
    auto usb = usbReaderAnswering(kCardFound);
    const ReaderPorts ports = serialPorts({}, usb);
    ReaderLink link(ports, 1000, kTolerantReadMode, 115200);
    ASSERT_EQ(OpenReader(link), kSuccess);
    const auto find = commandFrame(ReaderCommand::FindCard);
    EXPECT_EQ(ExchangeFrame(find, link), kCardFound);

    // The header read returns only this many bytes, so the header is short. Each count is reported
    // as incomplete and no data is kept.
    for (std::size_t count : {0u, 5u, 6u}) {
        usb->state().headerCount = count;
        EXPECT_EQ(ExchangeFrame(find, link), kReplyIncomplete) << count;
        EXPECT_EQ(link.dataLength, 0);
    }
    // Resetting the count restores full headers for the body checks that follow.
    usb->state().headerCount.reset();

    usb->state().answer = [](const FakeUsbReader::Bytes&) {
        Bytes reply = buildReplyFrame(kSuccess, Bytes(10, 1));
        reply.pop_back();
        return reply;
    };
    // The length in the header is intact, but the body arrives one byte short of it.
    EXPECT_EQ(ExchangeFrame(find, link), kReplyIncomplete) << "body one byte short";

    usb->state().answer = [](const FakeUsbReader::Bytes&) {
        Bytes reply = buildReplyFrame(kSuccess, Bytes(10, 1));
        reply.back() ^= 1;
        return reply;
    };
    // Flipping the low bit of the last byte leaves the length whole, so the frame fails on its
    // checksum.
    EXPECT_EQ(ExchangeFrame(find, link), kReplyChecksum);
}
