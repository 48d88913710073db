#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace imvertia::gdi {

// Layout of device-independent bitmaps: the information headers, colour
// tables and pixel rows as they sit in a packed DIB, a BMP file or a DIB
// section. Every size derived from a header is computed in 64 bits and
// checked against caps before anything is read or allocated.

constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kCoreHeaderSize = 12;

enum Compression : std::uint32_t {
    CompressionRgb = 0,
    CompressionRle8 = 1,
    CompressionRle4 = 2,
    CompressionBitFields = 3,
};

// Largest width or height accepted from a header.
constexpr std::int64_t kMaxDimension = std::int64_t(1) << 20;

// Largest pixel array accepted from a header or made from one (bytes).
std::uint64_t maxImageBytes();
// Lowers or restores the cap (fuzzing keeps images small).
void setMaxImageBytes(std::uint64_t bytes);

// The 40-byte information header, field by field.
struct InfoHeader {
    std::uint32_t size = kInfoHeaderSize;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = CompressionRgb;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};

InfoHeader readInfoHeader(const std::uint8_t* bytes);
void writeInfoHeader(std::uint8_t* bytes, const InfoHeader& header);

std::uint16_t readU16(const std::uint8_t* bytes);
std::uint32_t readU32(const std::uint8_t* bytes);
void writeU16(std::uint8_t* bytes, std::uint16_t value);
void writeU32(std::uint8_t* bytes, std::uint32_t value);

// Padded row size: ((bitCount × width + 31) / 32) × 4.
std::uint64_t dibRowBytes(std::uint64_t width, std::uint32_t bitCount);

// MaskShift: position of the lowest set bit, -1 for 0.
int MaskShift(std::uint32_t mask);
// MaskScaleShift: 8 minus the number of set bits.
int MaskScaleShift(std::uint32_t mask);

// What a header says, after checking.
struct DibLayout {
    std::uint32_t headerSize = kInfoHeaderSize;
    std::int32_t width = 0;
    std::int32_t height = 0; // always positive
    bool topDown = false;    // rows stored top row first (negative height)
    std::uint16_t bitCount = 0;
    std::uint32_t compression = CompressionRgb;
    std::uint32_t colourCount = 0;        // entries in the colour table
    std::uint32_t colourEntryBytes = 4;   // 3 after a core header
    std::uint32_t maskBytes = 0;          // 12 for bit-field masks after a 40-byte header
    std::array<std::uint32_t, 3> masks{}; // red, green, blue (16 and 32 bits)
    std::uint64_t rowBytes = 0;
    std::uint64_t imageBytes = 0;

    std::uint64_t coloursOffset() const { return headerSize + maskBytes; }
    std::uint64_t bitsOffset() const { return coloursOffset() + std::uint64_t(colourCount) * colourEntryBytes; }
    std::uint64_t totalBytes() const { return bitsOffset() + imageBytes; }
};

// Checks the header (and bit-field masks) at the start of `available`
// bytes: header size 40 or 12, planes 1, bit count 1, 4, 8, 16, 24 or 32,
// uncompressed or bit fields (16 and 32 bits only), a colour count of at most
// 2^bits (256 for deeper images), sizes within the caps. The pixels are not
// required to be present.
std::optional<DibLayout> inspectDibHeader(const std::uint8_t* block, std::size_t available);

// As inspectDibHeader, and the colour table and pixels must fit as well.
std::optional<DibLayout> inspectPackedDib(const std::uint8_t* block, std::size_t available);

// A checked packed DIB in memory: layout plus where its parts are. The colour
// table of an image of 8 bits or fewer is widened to 2^bits entries (black
// beyond the table) so that any pixel value can be looked up.
class DibView {
public:
    DibView() = default;
    DibView(const DibLayout& layout, const std::uint8_t* block);
    // Pixels and colour table kept apart (a DIB section).
    DibView(const DibLayout& layout, const std::uint8_t* bits, std::vector<std::uint32_t> colours);

    const DibLayout& layout() const { return m_layout; }
    int width() const { return m_layout.width; }
    int height() const { return m_layout.height; }
    int bitCount() const { return m_layout.bitCount; }
    const std::uint8_t* bits() const { return m_bits; }
    // Row y counted from the bottom of the picture.
    const std::uint8_t* row(int y) const
    {
        const int stored = m_layout.topDown ? m_layout.height - 1 - y : y;
        return m_bits + std::uint64_t(stored) * m_layout.rowBytes;
    }
    // Colour table as 0x00RRGGBB values (for deep images, the optional table).
    const std::vector<std::uint32_t>& colours() const { return m_colours; }

private:
    DibLayout m_layout;
    const std::uint8_t* m_bits = nullptr;
    std::vector<std::uint32_t> m_colours;
};

// Layout of a bottom-up, 40-byte-header DIB that this library makes.
DibLayout makeLayout(std::int32_t width, std::int32_t height, std::uint16_t bitCount);

// 0x00RRGGBB helpers.
constexpr std::uint32_t rgb(unsigned red, unsigned green, unsigned blue)
{
    return (red << 16) | (green << 8) | blue;
}
constexpr unsigned redOf(std::uint32_t colour)
{
    return (colour >> 16) & 0xFF;
}
constexpr unsigned greenOf(std::uint32_t colour)
{
    return (colour >> 8) & 0xFF;
}
constexpr unsigned blueOf(std::uint32_t colour)
{
    return colour & 0xFF;
}

} // namespace imvertia::gdi
