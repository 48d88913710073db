/*
 * Converts between UCS-2 and UTF-8 one 16-bit unit at a time. Anything UCS-2 cannot hold becomes
 * U+FFFD, so no character ever needs more than three UTF-8 bytes.
 */
#include "cardreader/record/Ucs2.h"

namespace cardreader {

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    // Each unit needs at most three UTF-8 bytes, so this reserve covers the whole output.
    out.reserve(text.size() * 3);
    for (char16_t c : text) {
        unsigned int code = c;
        // Every surrogate unit is replaced, paired or not, so a character above U+FFFF comes out
        // as two U+FFFD.
        if (code >= 0xD800 && code <= 0xDFFF)
            code = 0xFFFD;
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | code >> 6));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            // E.g. U+4E2D gives 0xE0|0x4 = 0xE4, 0x80|0x38 = 0xB8, 0x80|0x2D = 0xAD.
            out.push_back(static_cast<char>(0xE0 | code >> 12));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

std::u16string fromUtf8(std::string_view text)
{
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int extra = lead < 0x80     ? 0
            : (lead & 0xE0) == 0xC0 ? 1
            : (lead & 0xF0) == 0xE0 ? 2
            : (lead & 0xF8) == 0xF0 ? 3
                                    : -1;
        // A bad lead byte, or a sequence cut off by the end of the text, becomes one U+FFFD. Only
        // that byte is skipped, so the next byte is tried as a new lead.
        if (extra < 0 || text.size() - i < static_cast<std::size_t>(extra) + 1) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        // 0x3F >> extra keeps the lead's payload bits: 5 for two-byte, 4 for three-byte and 3 for
        // four-byte leads.
        unsigned int code = extra == 0 ? lead : lead & (0x3F >> extra);
        bool sound = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                sound = false;
                break;
            }
            code = code << 6 | (next & 0x3F);
        }
        if (!sound) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(extra) + 1;
        // A four-byte sequence is consumed whole but yields a single U+FFFD. Overlong forms and
        // encoded surrogates are replaced the same way.
        const bool overlong = (extra == 1 && code < 0x80) || (extra == 2 && code < 0x800);
        out.push_back(extra == 3 || overlong || (code >= 0xD800 && code <= 0xDFFF) ? u'\uFFFD'
                                                                                   : static_cast<char16_t>(code));
    }
    return out;
}

} // namespace cardreader
