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
//                          photo-file <path, relative to the script>.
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

} // namespace readersim
