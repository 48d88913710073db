#pragma once

// The behaviour of the simulated reader, read from a script file.
//
// Script lines (UTF-8; blank lines and lines starting with '#' are skipped):
//
//   card <field> <value>   puts a card on the reader and sets one of its
//                          fields; <value> is the rest of the line. Fields:
//                          name, sex, nation, born, address, id, authority,
//                          from, to (as stored on the card: codes and
//                          YYYYMMDD dates), photo-hex <hex bytes>,
//                          photo-file <path, relative to the script>,
//                          photo-sample [answer]: the sample picture as a
//                          photo block (below), with the decoder answer
//                          given (default 0: decode).
//                          Without any card line there is no card.
//   answer <command> <option>...
//                          how to answer a command: 12FF, 61FF, 2001,
//                          2002, 3001, or any. Rules are tried in order;
//                          the first that names the command and has uses
//                          left answers it.
//
// Answer options:
//   status=N      status byte 3 (decimal, or 0x.. hex)
//   s1=N s2=N     status bytes 1 and 2
//   data=HEX      the data bytes (data= alone: none)
//   datalen=N     the data cut to, or padded (with a byte pattern) to, N bytes
//   length=N      the length field sent, whatever the frame holds
//   truncate=N    only the first N bytes of the reply are sent
//   bad-preamble  the preamble's fourth byte is changed
//   bad-checksum  the checksum byte is changed
//   silent        nothing is sent
//   delay=MS      the answer waits MS milliseconds
//   times=N       the rule answers N commands, then is passed over
//
// Unless a rule says otherwise the reader answers: 12FF with 144 and a
// 16-byte module id; 61FF with 144; with a card, 2001 with 159, 2002 with
// 144 and 3001 with 144 and the base message (text length 256, photo
// length, the text block, the photo; the photo is 1024 pattern bytes unless
// the card names one); without a card, 2001 with 128, 2002 with 129 and
// 3001 with 65. A command with a wrong checksum is answered with 16, an
// unknown one with 33.
//
// Photo blocks: the simulated card's photo is in a format of our own, which
// the photo decoder stand-in libWltRS.so turns into a BMP (a real reader's
// photo needs the vendor's decoder). Numbers big-endian, at most 1024 bytes:
//
//   0       4     "SWLT"
//   4       1     decoder answer: 0 decodes; any other value is what the
//                 decoder returns, as a signed byte (0xFD: -3), without a
//                 picture
//   5       2     width, 1 to 1024
//   7       2     height, 1 to 1024
//   9       1     number of colours C, 1 to 16
//   10      3*C   the colours as red, green, blue
//   10+3C   ...   runs of (count 1..255, colour index) covering the pixels
//                 row by row from the top, left to right, exactly
//   ...     ...   zeros to the end of the block: photo-sample sends all
//                 1024 bytes, as a reader does
//
// src/cardreader/wltrs/PhotoBlock.h encodes and decodes it.

#include "cardreader/protocol/Frame.h"
#include "cardreader/record/CardRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace readersim {

using cardreader::Bytes;

struct AnswerRule {
    std::string command; // "12FF", ..., or "any"
    std::optional<int> status;
    int status1 = 0;
    int status2 = 0;
    std::optional<Bytes> data;
    std::optional<std::size_t> dataLength;
    std::optional<int> lengthField;
    std::optional<std::size_t> truncate;
    bool badPreamble = false;
    bool badChecksum = false;
    bool silent = false;
    int delayMs = 0;
    std::optional<int> times; // uses left; unlimited when empty
};

struct ReaderScript {
    bool cardPresent = false;
    cardreader::CardRecord card;
    Bytes photo;
    std::vector<AnswerRule> rules;
};

// Reads a script; false with a message naming the line when it is wrong.
bool loadScript(const std::string& path, ReaderScript* script, std::string* error);

// What the reader sends back for a received command frame (code, parameter
// and further bytes, its checksum already checked: good), after waiting
// *delayMs. Empty for silence. Uses up one use of the rule that answered.
Bytes answerCommand(ReaderScript& script, const Bytes& command, bool checksumGood, int* delayMs);

// The base message of the card on the reader.
Bytes baseMessage(const ReaderScript& script);

// A command frame as the reader received it: code, parameter and further
// bytes, and whether its checksum was right.
struct ReceivedCommand {
    Bytes command;
    bool checksumGood = false;
};

// Takes every whole command frame from the front of the bytes received so
// far; bytes before a preamble are dropped, an unfinished frame stays.
std::vector<ReceivedCommand> takeCommands(Bytes& pending);

// The log line of a received command: its bytes in hexadecimal ("12 FF"),
// with "bad-checksum " in front when its checksum was wrong.
std::string commandLogLine(const ReceivedCommand& received);

} // namespace readersim
