/*
 * Parses and validates DIB headers into a DibLayout. inspectDibHeader accepts the 12-byte core
 * header, or the 40-byte info header with optional bit-field masks, and ends in finishLayout,
 * which sizes rows and the image under a process-wide byte limit. inspectPackedDib also checks
 * that the whole block fits. DibView then resolves the colour table from the block or from a
 * bitmap, padded for indexed depths.
 */
#include "imaging/gdi/DibFormat.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace imvertia::gdi {

static_assert(std::endian::native == std::endian::little, "headers are read in place as little-endian");

namespace {

// A process-wide cap on a layout's pixel bytes, 1 GiB by default. Relaxed atomics suffice because
// no other data is ordered against this one value.
std::atomic<std::uint64_t> g_maxImageBytes{std::uint64_t(1) << 30};

bool supportedBitCount(unsigned bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

bool contiguous(std::uint32_t mask)
{
    // Shifting out trailing zeros leaves a solid run of ones only for a contiguous mask. 0x03E0
    // becomes 0x1F, and 0x1F & 0x20 is 0. 0x0500 becomes 5, and 5 & 6 is 4.
    const std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

bool validMasks(const std::array<std::uint32_t, 3>& masks, unsigned bitCount)
{
    const std::uint64_t limit = std::uint64_t(1) << bitCount;
    std::uint32_t seen = 0;
    for (std::uint32_t mask : masks) {
        // Zero is rejected first, so contiguous never shifts by 32. Masks must fit the pixel width
        // (below 65536 at 16 bits) and must not overlap.
        if (mask == 0 || mask >= limit || !contiguous(mask) || (seen & mask) != 0)
            return false;
        seen |= mask;
    }
    return true;
}

std::array<std::uint32_t, 3> defaultMasks(unsigned bitCount)
{
    if (bitCount == 16)
        return {0x7C00, 0x03E0, 0x001F};
    if (bitCount == 32)
        return {0xFF0000, 0x00FF00, 0x0000FF};
    return {};
}

bool finishLayout(DibLayout& layout, std::int64_t width, std::int64_t height)
{
    // Width must be 1 to kMaxDimension, and height nonzero within ±kMaxDimension. A negative
    // height marks a top-down image and is stored as its magnitude.
    if (width < 1 || width > kMaxDimension || height == 0 || height > kMaxDimension || height < -kMaxDimension)
        return false;
    layout.width = std::int32_t(width);
    layout.topDown = height < 0;
    layout.height = std::int32_t(height < 0 ? -height : height);
    // For example, width 3 at 24 bits is 72 bits, rounded up to 96, so rowBytes is 12 and a 2-row
    // image needs 24 bytes.
    layout.rowBytes = dibRowBytes(std::uint64_t(width), layout.bitCount);
    layout.imageBytes = layout.rowBytes * std::uint64_t(layout.height);
    return layout.imageBytes <= maxImageBytes();
}

} // namespace

std::uint64_t maxImageBytes()
{
    return g_maxImageBytes.load(std::memory_order_relaxed);
}
void setMaxImageBytes(std::uint64_t bytes)
{
    g_maxImageBytes.store(bytes, std::memory_order_relaxed);
}

std::uint16_t readU16(const std::uint8_t* bytes)
{
    std::uint16_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::uint32_t readU32(const std::uint8_t* bytes)
{
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void writeU16(std::uint8_t* bytes, std::uint16_t value)
{
    std::memcpy(bytes, &value, sizeof value);
}
void writeU32(std::uint8_t* bytes, std::uint32_t value)
{
    std::memcpy(bytes, &value, sizeof value);
}

InfoHeader readInfoHeader(const std::uint8_t* bytes)
{
    InfoHeader h;
    h.size = readU32(bytes);
    h.width = std::int32_t(readU32(bytes + 4));
    h.height = std::int32_t(readU32(bytes + 8));
    h.planes = readU16(bytes + 12);
    h.bitCount = readU16(bytes + 14);
    h.compression = readU32(bytes + 16);
    h.sizeImage = readU32(bytes + 20);
    h.xPelsPerMeter = std::int32_t(readU32(bytes + 24));
    h.yPelsPerMeter = std::int32_t(readU32(bytes + 28));
    h.clrUsed = readU32(bytes + 32);
    h.clrImportant = readU32(bytes + 36);
    return h;
}

void writeInfoHeader(std::uint8_t* bytes, const InfoHeader& h)
{
    writeU32(bytes, h.size);
    writeU32(bytes + 4, std::uint32_t(h.width));
    writeU32(bytes + 8, std::uint32_t(h.height));
    writeU16(bytes + 12, h.planes);
    writeU16(bytes + 14, h.bitCount);
    writeU32(bytes + 16, h.compression);
    writeU32(bytes + 20, h.sizeImage);
    writeU32(bytes + 24, std::uint32_t(h.xPelsPerMeter));
    writeU32(bytes + 28, std::uint32_t(h.yPelsPerMeter));
    writeU32(bytes + 32, h.clrUsed);
    writeU32(bytes + 36, h.clrImportant);
}

std::uint64_t dibRowBytes(std::uint64_t width, std::uint32_t bitCount)
{
    return ((std::uint64_t(bitCount) * width + 31) / 32) * 4;
}

int MaskShift(std::uint32_t mask)
{
    return mask == 0 ? -1 : std::countr_zero(mask);
}

// Positive for masks narrower than 8 bits (channels shift right) and negative for wider ones
// (channels shift left); a 5-bit mask gives 3.
int MaskScaleShift(std::uint32_t mask)
{
    return 8 - std::popcount(mask);
}

std::optional<DibLayout> inspectDibHeader(const std::uint8_t* block, std::size_t available)
{
    if (!block || available < 4)
        return std::nullopt;
    DibLayout layout;
    layout.headerSize = readU32(block);
    // The core header has 16-bit width and height at bytes 4 and 6, so it is never top-down. It
    // allows only 1, 4, 8 and 24 bits, with 3-byte colour entries and a full table for indexed
    // depths.
    if (layout.headerSize == kCoreHeaderSize) {
        if (available < kCoreHeaderSize)
            return std::nullopt;
        const std::uint16_t planes = readU16(block + 8);
        layout.bitCount = readU16(block + 10);
        if (planes != 1 || !supportedBitCount(layout.bitCount) || layout.bitCount == 16 || layout.bitCount == 32)
            return std::nullopt;
        layout.colourEntryBytes = 3;
        layout.colourCount = layout.bitCount <= 8 ? 1u << layout.bitCount : 0;
        if (!finishLayout(layout, readU16(block + 4), readU16(block + 6)))
            return std::nullopt;
        return layout;
    }
    if (layout.headerSize != kInfoHeaderSize || available < kInfoHeaderSize)
        return std::nullopt;

    const InfoHeader header = readInfoHeader(block);
    layout.bitCount = header.bitCount;
    layout.compression = header.compression;
    if (header.planes != 1 || !supportedBitCount(header.bitCount))
        return std::nullopt;
    const bool deep = header.bitCount > 8;
    // Bit fields need 16 or 32 bits and three masks right after the 40-byte header, at bytes 40,
    // 44 and 48.
    if (header.compression == CompressionBitFields) {
        if (header.bitCount != 16 && header.bitCount != 32)
            return std::nullopt;
        if (available < kInfoHeaderSize + 12)
            return std::nullopt;
        layout.maskBytes = 12;
        layout.masks = {readU32(block + 40), readU32(block + 44), readU32(block + 48)};
        if (!validMasks(layout.masks, header.bitCount))
            return std::nullopt;
    } else if (header.compression == CompressionRgb) {
        layout.masks = defaultMasks(header.bitCount);
    } else {
        return std::nullopt; // run-length encoded or embedded formats
    }

    // clrUsed may not exceed 2^bits for indexed depths, or 256 otherwise. A clrUsed of 0 means a
    // full table for indexed depths and none for deeper ones.
    const std::uint32_t maxColours = deep ? 256 : 1u << header.bitCount;
    if (header.clrUsed > maxColours)
        return std::nullopt;
    layout.colourCount = header.clrUsed != 0 ? header.clrUsed : (deep ? 0 : maxColours);
    if (!finishLayout(layout, header.width, header.height))
        return std::nullopt;
    return layout;
}

std::optional<DibLayout> inspectPackedDib(const std::uint8_t* block, std::size_t available)
{
    std::optional<DibLayout> layout = inspectDibHeader(block, available);
    // A valid header is not enough: the layout's total size must also fit in the bytes available.
    if (!layout || layout->totalBytes() > available)
        return std::nullopt;
    return layout;
}

DibView::DibView(const DibLayout& layout, const std::uint8_t* block)
    : m_layout(layout)
    , m_bits(block + layout.bitsOffset())
{
    const std::size_t lookups = layout.bitCount <= 8 ? std::size_t(1) << layout.bitCount : 0;
    // Indexed depths get at least 2^bits entries, so every index a pixel can hold has a slot;
    // entries past colourCount stay 0.
    m_colours.assign(std::max<std::size_t>(lookups, layout.colourCount), 0);
    const std::uint8_t* entry = block + layout.coloursOffset();
    for (std::uint32_t i = 0; i < layout.colourCount; ++i, entry += layout.colourEntryBytes)
        m_colours[i] = rgb(entry[2], entry[1], entry[0]);
}

DibView::DibView(const DibLayout& layout, const std::uint8_t* bits, std::vector<std::uint32_t> colours)
    : m_layout(layout)
    , m_bits(bits)
    , m_colours(std::move(colours))
{
    // For indexed depths a bitmap's table is padded with 0 or cut to exactly 2^bits entries;
    // deeper formats keep the table as given.
    if (layout.bitCount <= 8)
        m_colours.resize(std::size_t(1) << layout.bitCount, 0);
}

// Builds a layout straight from its arguments, with default masks and a full colour table for
// indexed depths; no dimension or byte limit is applied here.
DibLayout makeLayout(std::int32_t width, std::int32_t height, std::uint16_t bitCount)
{
    DibLayout layout;
    layout.bitCount = bitCount;
    layout.masks = defaultMasks(bitCount);
    layout.colourCount = bitCount <= 8 ? 1u << bitCount : 0;
    layout.width = width;
    layout.height = height;
    layout.rowBytes = dibRowBytes(std::uint64_t(width), bitCount);
    layout.imageBytes = layout.rowBytes * std::uint64_t(height);
    return layout;
}

} // namespace imvertia::gdi
