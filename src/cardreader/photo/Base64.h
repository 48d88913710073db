#pragma once

#include <cstddef>
#include <cstdint>

namespace cardreader {

// The characters Base64 needs for n bytes, without the terminator.
constexpr std::size_t base64Length(std::size_t n)
{
    return (n + 2) / 3 * 4;
}

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) of n
// bytes into out, followed by a terminating zero. Returns the characters
// written without the terminator, or 0 (and writes nothing) when capacity
// is below base64Length(n) + 1.
std::size_t EncodeBase64(std::size_t n, const std::uint8_t* bytes, char* out, std::size_t capacity);

} // namespace cardreader
