/*
 * Encodes bytes as Base64, turning each three input bytes into four characters and padding a last
 * group of one or two bytes with "=".
 */
#include "cardreader/photo/Base64.h"

namespace cardreader {

std::size_t EncodeBase64(std::size_t n, const std::uint8_t* bytes, char* out, std::size_t capacity)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t length = base64Length(n);
    // Returns before writing anything when out is null, when there is no room for the text plus
    // terminator, or when bytes is null with n above 0; n = 0 with capacity 1 writes only the
    // terminator and returns 0.
    if (!out || capacity < length + 1 || (n > 0 && !bytes))
        return 0;
    char* p = out;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t group = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        *p++ = kAlphabet[group >> 18 & 63];
        *p++ = kAlphabet[group >> 12 & 63];
        *p++ = kAlphabet[group >> 6 & 63];
        *p++ = kAlphabet[group & 63];
    }
    if (const std::size_t rest = n - i; rest > 0) {
        // Missing tail bytes count as zero: one byte 0x4D gives group 0x4D0000, indices 19 and 16,
        // so "TQ==".
        const std::uint32_t group = std::uint32_t(bytes[i]) << 16 | (rest == 2 ? std::uint32_t(bytes[i + 1]) << 8 : 0);
        *p++ = kAlphabet[group >> 18 & 63];
        *p++ = kAlphabet[group >> 12 & 63];
        *p++ = rest == 2 ? kAlphabet[group >> 6 & 63] : '=';
        *p++ = '=';
    }
    *p = '\0';
    // Equals the characters written: n = 5 is one full group plus a two-byte tail, 8 characters.
    return length;
}

} // namespace cardreader
