/*
 * Simulates a card reader driven by a script. loadScript turns the text file into a ReaderScript
 * of card fields, photo bytes and answer rules. takeCommands cuts whole command frames out of the
 * received bytes, and answerCommand builds each reply. answerCommand picks a default status and
 * data from the command name and whether a card is present, then lets the first matching rule with
 * uses left change, delay, corrupt, shorten or suppress the reply. Rules' remaining uses live in
 * the script and drop with each answer, so replies can change over a session.
 */
#include "ReaderScript.h"

#include "cardreader/record/Ucs2.h"

#include "cardreader/wltrs/PhotoBlock.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace readersim {

namespace {

// Names a command by its first two bytes as four uppercase hex digits, e.g. {0x12, 0xFF} gives
// "12FF"; a missing byte counts as 00, so an empty command gives "0000", which only an any rule
// matches.
std::string hexName(const Bytes& command)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X", command.size() > 0 ? command[0] : 0,
                  command.size() > 1 ? command[1] : 0);
    return text;
}

// Base 0 accepts decimal, 0x hex and leading-0 octal ("010" is 8). The whole text must be
// consumed, so "12ms" fails, and an overflow's exception becomes nullopt. Negative values pass and
// callers check ranges.
std::optional<long> parseNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    std::size_t used = 0;
    try {
        const long value = std::stol(text, &used, 0);
        if (used != text.size())
            return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Bytes> parseHex(const std::string& text)
{
    // Spaces are ignored, so "12 FF" and "12FF" give the same bytes; an odd digit count such as
    // "12F" fails, and an empty text gives no bytes, which is what a bare data= means.
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits.push_back(c);
    if (digits.size() % 2 != 0)
        return std::nullopt;
    Bytes bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        const auto value = parseNumber("0x" + digits.substr(i, 2));
        if (!value)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*value));
    }
    return bytes;
}

// Byte i is (from + i) * 7 + 3 in its low 8 bits: pattern(3) is 03 0A 11, and pattern(2, 100)
// starts at 703 mod 256 = 191 (0xBF); from continues the sequence at that position.
Bytes pattern(std::size_t size, std::size_t from = 0)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((from + i) * 7 + 3);
    return bytes;
}

bool setCardField(ReaderScript& script, const std::string& field, const std::string& value,
                  const std::filesystem::path& folder, std::string* error)
{
    using cardreader::CardRecord;
    // Member pointers let one table cover the text fields, each converted from UTF-8 to the
    // record's UTF-16 string.
    static const std::pair<const char*, std::u16string CardRecord::*> fields[] = {
        {"name", &CardRecord::name},           {"sex", &CardRecord::sexCode},     {"nation", &CardRecord::nationCode},
        {"born", &CardRecord::birthDate},      {"address", &CardRecord::address}, {"id", &CardRecord::idNumber},
        {"authority", &CardRecord::authority}, {"from", &CardRecord::validFrom},  {"to", &CardRecord::validTo},
    };
    // Any card line marks the card present, even one that then fails; a failed line fails the
    // whole load anyway.
    script.cardPresent = true;
    for (const auto& [name, member] : fields) {
        if (field == name) {
            script.card.*member = cardreader::fromUtf8(value);
            return true;
        }
    }
    if (field == "photo-hex") {
        const auto bytes = parseHex(value);
        if (!bytes) {
            *error = "photo-hex is not hexadecimal";
            return false;
        }
        script.photo = *bytes;
        return true;
    }
    if (field == "photo-sample") {
        // An empty value means decoder answer 0, to decode; the range is that of the signed byte
        // the block stores.
        const auto answer = value.empty() ? std::optional<long>(0) : parseNumber(value);
        if (!answer || *answer < -128 || *answer > 127) {
            *error = "photo-sample takes a decoder answer from -128 to 127";
            return false;
        }
        auto block = wltrs::encodePhotoBlock(wltrs::samplePicture(), static_cast<std::int8_t>(*answer));
        if (!block) {
            *error = "the sample picture does not fit a photo block";
            return false;
        }
        // A reader sends the whole block, zeros after the picture.
        block->resize(wltrs::kMaxBlockSize, 0);
        script.photo = std::move(*block);
        return true;
    }
    if (field == "photo-file") {
        // The path is resolved against the script's folder, and the file's bytes are taken as they
        // are, with no size or format check.
        std::ifstream in(folder / value, std::ios::binary);
        if (!in) {
            *error = "cannot read " + value;
            return false;
        }
        script.photo.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }
    *error = "unknown card field " + field;
    return false;
}

bool parseRule(std::istringstream& words, AnswerRule* rule, std::string* error)
{
    if (!(words >> rule->command)) {
        *error = "answer names no command";
        return false;
    }
    // Only commands the reader answers, or any, may be named, so a misspelt command fails the load
    // instead of silently never matching.
    static const char* const commands[] = {"12FF", "61FF", "2001", "2002", "3001", "any"};
    if (std::find(std::begin(commands), std::end(commands), rule->command) == std::end(commands)) {
        *error = "unknown command " + rule->command;
        return false;
    }
    std::string option;
    while (words >> option) {
        const auto equals = option.find('=');
        const std::string key = option.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : option.substr(equals + 1);
        // The value is parsed as a number before the key is known; flags ignore it and data needs
        // '=' and valid hex, so an invalid data value falls through to the number test and is
        // refused.
        const auto number = parseNumber(value);
        if (key == "bad-preamble")
            rule->badPreamble = true;
        else if (key == "bad-checksum")
            rule->badChecksum = true;
        else if (key == "silent")
            rule->silent = true;
        else if (key == "data" && equals != std::string::npos && parseHex(value))
            rule->data = parseHex(value);
        else if (!number || *number < 0) {
            *error = "bad option " + option;
            return false;
        } else if (key == "status" && *number < 256)
            rule->status = static_cast<int>(*number);
        else if (key == "s1" && *number < 256)
            rule->status1 = static_cast<int>(*number);
        else if (key == "s2" && *number < 256)
            rule->status2 = static_cast<int>(*number);
        else if (key == "datalen" && *number < 65536)
            rule->dataLength = static_cast<std::size_t>(*number);
        else if (key == "length" && *number < 65536)
            rule->lengthField = static_cast<int>(*number);
        else if (key == "truncate")
            rule->truncate = static_cast<std::size_t>(*number);
        else if (key == "delay" && *number < 600000)
            rule->delayMs = static_cast<int>(*number);
        else if (key == "times")
            rule->times = static_cast<int>(std::min(*number, 1000000L));
        else {
            *error = "bad option " + option;
            // A numeric key lands here when its value is over its limit, e.g. status=256 or
            // delay=600000; truncate has no upper limit and times is clamped to 1000000.
            return false;
        }
    }
    return true;
}

} // namespace

bool loadScript(const std::string& path, ReaderScript* script, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    ReaderScript loaded;
    // The default photo is 1024 pattern bytes until a photo card line replaces it; everything goes
    // into a local script, so *script changes only when the whole file parses.
    loaded.photo = pattern(1024);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::string line;
    // Every line is counted, blank and comment lines included, so an error names the file's real
    // line number.
    for (int number = 1; std::getline(in, line); ++number) {
        // A trailing carriage return is removed so files with CRLF line ends parse the same.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string keyword;
        // A line whose first word starts with '#' is a comment, even with leading spaces.
        if (!(words >> keyword) || keyword[0] == '#')
            continue;
        std::string problem;
        bool sound = false;
        if (keyword == "card") {
            std::string field;
            words >> field;
            std::string value;
            // The rest of the line keeps its leading separator; only one space is removed, so
            // further spaces stay in the value.
            std::getline(words, value);
            if (!value.empty() && value.front() == ' ')
                value.erase(0, 1);
            sound = setCardField(loaded, field, value, folder, &problem);
        } else if (keyword == "answer") {
            AnswerRule rule;
            sound = parseRule(words, &rule, &problem);
            loaded.rules.push_back(rule);
        } else {
            problem = "unknown keyword " + keyword;
        }
        if (!sound) {
            *error = path + ":" + std::to_string(number) + ": " + problem;
            return false;
        }
    }
    *script = std::move(loaded);
    return true;
}

Bytes baseMessage(const ReaderScript& script)
{
    const auto text = cardreader::BuildCardTextBlock(script.card);
    Bytes data;
    data.reserve(4 + text.size() + script.photo.size());
    // Both lengths go first, two bytes each, high byte first: a 256-byte text and a 1024-byte
    // photo give 01 00 04 00, then the text, then the photo.
    for (std::size_t length : {text.size(), script.photo.size()}) {
        data.push_back(static_cast<std::uint8_t>(length >> 8));
        data.push_back(static_cast<std::uint8_t>(length));
    }
    data.insert(data.end(), text.begin(), text.end());
    data.insert(data.end(), script.photo.begin(), script.photo.end());
    return data;
}

Bytes answerCommand(ReaderScript& script, const Bytes& command, bool checksumGood, int* delayMs)
{
    const std::string name = hexName(command);
    // 33 answers any command not named below; a wrong checksum gives 16 before the name is looked
    // at.
    int status = 33;
    Bytes data;
    if (!checksumGood) {
        status = 16;
    } else if (name == "12FF") {
        status = 144;
        data = pattern(16, 100);
    } else if (name == "61FF") {
        status = 144;
    } else if (name == "2001") {
        status = script.cardPresent ? 159 : 128;
        if (script.cardPresent)
            data = Bytes(4, 0);
    } else if (name == "2002") {
        status = script.cardPresent ? 144 : 129;
        if (script.cardPresent)
            data = Bytes(8, 0);
    } else if (name == "3001") {
        status = script.cardPresent ? 144 : 65;
        if (script.cardPresent)
            data = baseMessage(script);
    }

    AnswerRule plain;
    AnswerRule* rule = &plain;
    // The first rule naming this command or any with uses left answers, so times=0 never answers.
    // Without one, the default plain rule keeps status and data, with s1 and s2 zero and no delay.
    for (AnswerRule& candidate : script.rules) {
        if ((candidate.command == name || candidate.command == "any") && (!candidate.times || *candidate.times > 0)) {
            rule = &candidate;
            if (candidate.times)
                --*candidate.times;
            break;
        }
    }
    *delayMs = rule->delayMs;
    if (rule->silent)
        return {};
    if (rule->status)
        status = *rule->status;
    if (rule->data)
        data = *rule->data;
    // datalen cuts or pads: with 3 data bytes and datalen=5, pattern(2, 3) is appended, 3*7+3 = 24
    // and 4*7+3 = 31, i.e. 18 and 1F.
    if (rule->dataLength) {
        const std::size_t had = data.size();
        data.resize(*rule->dataLength);
        if (*rule->dataLength > had) {
            const Bytes fill = pattern(*rule->dataLength - had, had);
            std::copy(fill.begin(), fill.end(), data.begin() + static_cast<std::ptrdiff_t>(had));
        }
    }
    Bytes reply =
        cardreader::buildReplyFrame(static_cast<std::uint8_t>(status), data, static_cast<std::uint8_t>(rule->status1),
                                    static_cast<std::uint8_t>(rule->status2));
    // Bytes 5 and 6 hold the length high byte first; after overwriting them the checksum, the XOR
    // of byte 5 up to the one before the last, is recomputed so only the length is off.
    if (rule->lengthField) {
        reply[5] = static_cast<std::uint8_t>(*rule->lengthField >> 8);
        reply[6] = static_cast<std::uint8_t>(*rule->lengthField);
        reply.back() = cardreader::xorOf(std::span(reply).subspan(5, reply.size() - 6));
    }
    // The corruptions come after the length rewrite, so bad-checksum still yields a wrong
    // checksum; XOR with 0x5A or 0xFF always changes the byte.
    if (rule->badChecksum)
        reply.back() ^= 0x5A;
    if (rule->badPreamble)
        reply[3] ^= 0xFF;
    // truncate=0 empties the reply, the same as silence; a value at or above the reply's size
    // leaves it whole.
    if (rule->truncate && *rule->truncate < reply.size())
        reply.resize(*rule->truncate);
    return reply;
}

std::vector<ReceivedCommand> takeCommands(Bytes& pending)
{
    std::vector<ReceivedCommand> commands;
    for (;;) {
        // Bytes before the first preamble are dropped; with no preamble at all the search returns
        // the end and every pending byte is dropped.
        const auto start =
            std::search(pending.begin(), pending.end(), cardreader::kPreamble.begin(), cardreader::kPreamble.end());
        pending.erase(pending.begin(), start);
        if (pending.size() < cardreader::kHeaderSize)
            break;
        // Below 3 the length cannot hold a frame, so only the first preamble byte is dropped and
        // the search resumes past it.
        const std::size_t length = static_cast<std::size_t>(pending[5] << 8 | pending[6]);
        if (length < 3) {
            pending.erase(pending.begin());
            continue;
        }
        // An unfinished frame stays in pending for the next call.
        if (pending.size() < cardreader::kHeaderSize + length)
            break;
        const Bytes frame(pending.begin(),
                          pending.begin() + static_cast<std::ptrdiff_t>(cardreader::kHeaderSize + length));
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(frame.size()));
        // The command is the bytes after the header without the last, the checksum; it is good
        // when the XOR from byte 5 through the checksum is zero.
        commands.push_back({Bytes(frame.begin() + cardreader::kHeaderSize, frame.end() - 1),
                            cardreader::xorOf(std::span(frame).subspan(5)) == 0});
    }
    return commands;
}

std::string commandLogLine(const ReceivedCommand& received)
{
    std::string text = received.checksumGood ? "" : "bad-checksum ";
    // Each step writes at most a space and two hex digits plus the terminator, which fits four
    // bytes; {0x12, 0xFF} becomes "12 FF".
    char hex[4];
    for (std::size_t i = 0; i < received.command.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%s%02X", i == 0 ? "" : " ", received.command[i]);
        text += hex;
    }
    return text;
}

} // namespace readersim
