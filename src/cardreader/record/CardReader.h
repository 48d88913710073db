#pragma once

#include "cardreader/link/ReaderLink.h"
#include "cardreader/record/CardRecord.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace cardreader {

inline constexpr int kDefaultBaudRate = 115200;

// Find card, select card and read the base message on an open link, in the
// link's read mode. Strict: find must answer 159 and select 144, else that
// answer is the result. Tolerant: find may answer 128 or 159 and the answer
// to select is ignored. Otherwise the result is the read's.
int RunReadSequence(ReaderLink& link);

// The parts of a base message (the data of the read's reply): the text
// block at byte 4 and the photo after the text, as long as its length
// field says and the data holds. The text length counts at most 256 bytes.
struct BaseMessage {
    std::span<const std::uint8_t, kCardTextSize> text;
    std::span<const std::uint8_t> photo;
};

// Nothing when the data is too short to hold the text block.
std::optional<BaseMessage> SplitBaseMessage(std::span<const std::uint8_t> data);

// The frame-size setting goes to a reader once per process, whichever
// reader object sends it first.
bool frameSizeSettingSent();
void resetFrameSizeSettingForTests();

// The reading side of the reader control: its reader settings, the last
// status and the last card. Every call blocks until the read has ended.
class CardReader {
public:
    // Run after the card's text was parsed, with the photo bytes and
    // whether the reader sits on USB; returns the status of the read (144
    // when the photo was decoded, else its failure code).
    using PhotoStep = std::function<int(const CardRecord& record, std::span<const std::uint8_t> photo, bool overUsb)>;

    explicit CardReader(ReaderPorts ports);

    // Where the next read looks for the reader.
    void setPorts(ReaderPorts ports) { m_ports = std::move(ports); }

    // 0 finds the reader, 1 .. 999 is COMn, 1000 or more the USB reader. A
    // read that found the reader leaves where it was found.
    int portSelector() const { return m_portSelector; }
    void setPortSelector(int selector) { m_portSelector = selector; }
    int readMode() const { return m_readMode; }
    void setReadMode(int mode) { m_readMode = mode; }
    int baudRate() const { return m_baudRate; }
    void setBaudRate(int rate) { m_baudRate = rate; }

    void setPhotoStep(PhotoStep step) { m_photoStep = std::move(step); }
    // Called when a read has ended, whatever its outcome.
    void setReadEnded(std::function<void()> ended) { m_readEnded = std::move(ended); }

    // Reads a card: clears the last card, opens the reader, sends the
    // frame-size setting if the process has not, runs the read sequence,
    // parses the text and hands the photo on. Returns the status (144 when
    // text and photo were read), kept as the last status.
    int ReadCard();

    int lastStatus() const { return m_lastStatus; }
    const CardRecord& record() const { return m_record; }
    const std::vector<std::uint8_t>& photo() const { return m_photo; }

private:
    int read(ReaderLink& link);

    ReaderPorts m_ports;
    int m_portSelector = kFindReader;
    int m_readMode = kTolerantReadMode;
    int m_baudRate = kDefaultBaudRate;
    int m_lastStatus = 144;
    CardRecord m_record;
    std::vector<std::uint8_t> m_photo;
    PhotoStep m_photoStep;
    std::function<void()> m_readEnded;
};

} // namespace cardreader
