/*
 * Reads and writes the card's text block through one table of field places. Parsing copies each
 * field's two-byte characters into its CardRecord member, then derives the sex text and nation
 * name and strips spaces. Building writes every field back, padded with spaces. Because both
 * directions use kFields, changing a field's offset or width moves it for the parser and the
 * simulated card alike; the date and nation helpers are used on their own as well.
 */
#include "cardreader/record/CardRecord.h"

#include <algorithm>

namespace cardreader {

namespace {

// A member pointer lets one table drive both parsing and building. width counts two-byte
// characters, so a field spans 2 * width bytes; e.g. address at 52 with width 35 ends at byte 122,
// where idNumber starts.
struct FieldPlace {
    std::u16string CardRecord::*member;
    std::size_t offset; // bytes into the text block
    std::size_t width;  // characters
};

// Where each field lies in the text block; the last 36 bytes are not read.
constexpr FieldPlace kFields[] = {
    {&CardRecord::name, 0, 15},        {&CardRecord::sexCode, 30, 1},    {&CardRecord::nationCode, 32, 2},
    {&CardRecord::birthDate, 36, 8},   {&CardRecord::address, 52, 35},   {&CardRecord::idNumber, 122, 18},
    {&CardRecord::authority, 158, 15}, {&CardRecord::validFrom, 188, 8}, {&CardRecord::validTo, 204, 8},
};

void removeSpaces(std::u16string& text)
{
    std::erase(text, u' ');
}

// Leading decimal digits as a number; none give 0.
int leadingNumber(std::u16string_view text)
{
    // The value > 100000 check stops before the next digit is added, so the result stays below
    // 1000010 and cannot overflow int. E.g. "05" gives 5 and "X1" gives 0.
    int value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9' || value > 100000)
            break;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

void ParseBaseMessage(std::span<const std::uint8_t, kCardTextSize> textBlock, CardRecord& record)
{
    // Resetting first means empty fields, and sexText for codes other than 1 and 2, never keep the
    // previous card's values.
    record = CardRecord{};
    for (const FieldPlace& field : kFields) {
        std::u16string& text = record.*field.member;
        for (std::size_t i = 0; i < field.width; ++i) {
            const std::size_t at = field.offset + 2 * i;
            // Two bytes per character, low byte first; e.g. bytes 0x2C, 0x67 give U+672C. A zero
            // character ends the field, so bytes after it in that field are not read.
            const char16_t c = static_cast<char16_t>(textBlock[at] | textBlock[at + 1] << 8);
            if (c == 0)
                break;
            text.push_back(c);
        }
    }
    // One character each: assigning the literals makes GCC's -O3 see an
    // overlapping copy that cannot happen (-Wrestrict).
    if (record.sexCode == u"1")
        record.sexText.assign(1, u'男');
    else if (record.sexCode == u"2")
        record.sexText.assign(1, u'女');
    // Only the code's leading digits count, so "01" gives 1, and a code with no leading digit
    // gives 0, which falls to the last name of the lookup.
    record.nationName = LookUpNationName(leadingNumber(record.nationCode));
    removeSpaces(record.address);
    removeSpaces(record.authority);
    removeSpaces(record.validTo);
}

std::u16string LookUpNationName(int code)
{
    static const char16_t* const names[] = {
        u"汉",     u"蒙古",   u"回",       u"藏",     u"维吾尔", u"苗",   u"彝",     u"壮",   u"布依",     u"朝鲜",
        u"满",     u"侗",     u"瑶",       u"白",     u"土家",   u"哈尼", u"哈萨克", u"傣",   u"黎",       u"傈僳",
        u"佤",     u"畲",     u"高山",     u"拉祜",   u"水",     u"东乡", u"纳西",   u"景颇", u"柯尔克孜", u"土",
        u"达斡尔", u"仫佬",   u"羌",       u"布朗",   u"撒拉",   u"毛南", u"仡佬",   u"锡伯", u"阿昌",     u"普米",
        u"塔吉克", u"怒",     u"乌孜别克", u"俄罗斯", u"鄂温克", u"德昂", u"保安",   u"裕固", u"京",       u"塔塔尔",
        u"独龙",   u"鄂伦春", u"赫哲",     u"门巴",   u"珞巴",   u"基诺",
    };
    static_assert(std::size(names) == 56);
    // Codes index the table from 1; e.g. code 1 gives names[0] and code 57 falls through to the
    // last return.
    if (code >= 1 && code <= 56)
        return names[code - 1];
    if (code == 98)
        return u"外国血统中国籍人士";
    return u"其他";
}

std::u16string FormatCardDate(std::u16string_view date, int style)
{
    // Only the validity style passes this value through; in the birth style it would be cut into
    // year, month and day parts.
    if (style == kValidityDateStyle && date == u"长期")
        return std::u16string(date);
    // part gives an empty string when the field is too short, and substr clips at the end. So a
    // 6-character date such as 198005 has an empty day.
    auto part = [&](std::size_t from, std::size_t count) {
        return from < date.size() ? std::u16string(date.substr(from, count)) : std::u16string();
    };
    const std::u16string year = part(0, 4), month = part(4, 2), day = part(6, 2);
    if (style == kBirthDateStyle)
        return year + u"年" + month + u"月" + day + u"日";
    return year + u"." + month + u"." + day;
}

std::array<std::uint8_t, kCardTextSize> BuildCardTextBlock(const CardRecord& fields)
{
    // The braces zero every byte. The loop below then sets only the low bytes, leaving each high
    // byte 0, so unused characters, including the trailing 36 unread bytes, read as U+0020.
    std::array<std::uint8_t, kCardTextSize> block{};
    // Unused characters are spaces too.
    for (std::size_t at = 0; at < kCardTextSize; at += 2)
        block[at] = ' ';
    for (const FieldPlace& field : kFields) {
        const std::u16string& text = fields.*field.member;
        for (std::size_t i = 0; i < field.width; ++i) {
            // Longer text is cut to the width and shorter text is padded with spaces. Bytes are
            // written low byte first, so parsing reads the same characters back.
            const char16_t c = i < text.size() ? text[i] : u' ';
            block[field.offset + 2 * i] = static_cast<std::uint8_t>(c);
            block[field.offset + 2 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        }
    }
    return block;
}

} // namespace cardreader
