#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace cardreader {

// The card's text block: 256 bytes of UCS-2 (low byte first), each field
// padded with spaces to its width.
inline constexpr std::size_t kCardTextSize = 256;

// The text of the last card read. Fields hold what the card holds up to
// their width (or an earlier U+0000); the sex text and nation name are
// looked up, and the address, issuing authority and valid-to date lose
// every space.
struct CardRecord {
    std::u16string name;       // 15, padding kept
    std::u16string sexText;    // "男", "女" or empty
    std::u16string nationName; // up to 9
    std::u16string birthDate;  // 8, YYYYMMDD
    std::u16string address;    // up to 35
    std::u16string idNumber;   // 18
    std::u16string authority;  // up to 15
    std::u16string validFrom;  // 8, YYYYMMDD
    std::u16string validTo;    // 8, YYYYMMDD or "长期"
    std::u16string sexCode;    // 1
    std::u16string nationCode; // 2

    friend bool operator==(const CardRecord&, const CardRecord&) = default;
};

// Fills the record from a text block of kCardTextSize bytes.
void ParseBaseMessage(std::span<const std::uint8_t, kCardTextSize> textBlock, CardRecord& record);

// The name of a nationality code: 1 to 56 in the order of the national
// code list, without the closing "族"; 98 for citizens of foreign descent;
// "其他" for every other code.
std::u16string LookUpNationName(int code);

// Date styles of FormatCardDate.
inline constexpr int kBirthDateStyle = 1;    // 1980年05月07日
inline constexpr int kValidityDateStyle = 2; // 2005.01.02, or 长期 as it stands

// A YYYYMMDD field in the given style. A field shorter than 8 characters
// gives what it has in each place.
std::u16string FormatCardDate(std::u16string_view date, int style);

// The text block a card with these fields holds (the sex text and nation
// name are not stored on a card): each field cut or padded with spaces to
// its width. Used by the simulated reader and the tests.
std::array<std::uint8_t, kCardTextSize> BuildCardTextBlock(const CardRecord& fields);

} // namespace cardreader
