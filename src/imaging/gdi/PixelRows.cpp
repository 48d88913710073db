/*
 * Converts DIB pixel rows between their stored formats and 0x00RRGGBB values. expandSpan and
 * expandRow unpack source rows through the colour table or bit masks. packRow writes such values
 * into a target layout, picking palette indices with a ColourMatcher for 1-, 4- and 8-bit targets.
 * convertPixels runs both row by row over one scratch buffer.
 */
#include "imaging/gdi/PixelRows.h"

#include <algorithm>
#include <vector>

namespace imvertia::gdi {

namespace {

// Builds one colour from the three channel values that maskedChannel takes from the pixel with the
// red, green and blue masks.
std::uint32_t maskedPixel(std::uint32_t pixel, const std::array<std::uint32_t, 3>& masks)
{
    return rgb(maskedChannel(pixel, masks[0]), maskedChannel(pixel, masks[1]), maskedChannel(pixel, masks[2]));
}

} // namespace

void expandSpan(const DibView& source, const std::uint8_t* row, int left, int count, std::uint32_t* out)
{
    const DibLayout& layout = source.layout();
    switch (layout.bitCount) {
    case 1:
    case 4:
    case 8: {
        const unsigned bits = layout.bitCount;
        const unsigned perByte = 8 / bits;
        const unsigned valueMask = (1u << bits) - 1;
        const auto& colours = source.colours();
        for (int i = 0; i < count; ++i) {
            const unsigned x = unsigned(left + i);
            // Pixels sit high bits first within each byte. For example, at 4 bits x = 2 reads byte
            // 1 shifted by 4 (the high nibble) and x = 3 reads byte 1 shifted by 0. The lookup
            // relies on DibView widening the colour table to 2^bits entries, so that any value is
            // in range.
            out[i] = colours[(row[x / perByte] >> (8 - bits * (x % perByte + 1))) & valueMask];
        }
        break;
    }
    case 16:
        for (int i = 0; i < count; ++i)
            out[i] = maskedPixel(readU16(row + 2 * (left + i)), layout.masks);
        break;
    case 24:
        row += 3 * left;
        for (int i = 0; i < count; ++i, row += 3)
            out[i] = rgb(row[2], row[1], row[0]);
        break;
    case 32:
        // Standard 8-8-8 masks read bytes directly. Any other masks go through the general masked
        // path.
        if (layout.masks == std::array<std::uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF}) {
            row += 4 * left;
            for (int i = 0; i < count; ++i, row += 4)
                out[i] = rgb(row[2], row[1], row[0]);
        } else {
            for (int i = 0; i < count; ++i)
                out[i] = maskedPixel(readU32(row + 4 * (left + i)), layout.masks);
        }
        break;
    default:
        std::fill_n(out, count, 0u);
        break;
    }
}

void expandRow(const DibView& source, int y, std::uint32_t* out)
{
    expandSpan(source, source.row(y), 0, source.width(), out);
}

void packRow(const DibLayout& target, ColourMatcher* matcher, const std::uint32_t* pixels, std::uint8_t* row)
{
    const int width = target.width;
    switch (target.bitCount) {
    case 1:
    case 4:
    case 8: {
        const unsigned bits = target.bitCount;
        const unsigned perByte = 8 / bits;
        // The row is cleared first because indices are ORed into the bytes. Clearing the full
        // rowBytes also zeroes the padding.
        for (std::uint64_t i = 0; i < target.rowBytes; ++i)
            row[i] = 0;
        for (int x = 0; x < width; ++x) {
            const unsigned shift = 8 - bits * (unsigned(x) % perByte + 1);
            row[unsigned(x) / perByte] |= std::uint8_t(matcher->nearest(pixels[x]) << shift);
        }
        break;
    }
    case 16:
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pixels[x];
            // Packs 5-5-5 with bit 15 left clear. For example, 0xFF8040 becomes red 31<<10, green
            // 16<<5 and blue 8.
            writeU16(row + 2 * x, std::uint16_t(((redOf(c) >> 3) << 10) | ((greenOf(c) >> 3) << 5) | (blueOf(c) >> 3)));
        }
        break;
    case 24:
        for (int x = 0; x < width; ++x, row += 3) {
            row[0] = std::uint8_t(blueOf(pixels[x]));
            row[1] = std::uint8_t(greenOf(pixels[x]));
            row[2] = std::uint8_t(redOf(pixels[x]));
        }
        break;
    case 32:
        for (int x = 0; x < width; ++x, row += 4) {
            row[0] = std::uint8_t(blueOf(pixels[x]));
            row[1] = std::uint8_t(greenOf(pixels[x]));
            row[2] = std::uint8_t(redOf(pixels[x]));
            // The fourth byte of each 32-bit pixel is always written as 0.
            row[3] = 0;
        }
        break;
    default:
        break;
    }
}

void convertPixels(const DibView& source, const DibLayout& target, std::span<const std::uint32_t> targetColours,
                   std::uint8_t* targetBits)
{
    // The scratch buffer holds source-width pixels and packRow reads target.width of them, so the
    // target must be no wider than the source.
    std::vector<std::uint32_t> pixels(std::size_t(source.width()));
    ColourMatcher matcher(targetColours);
    for (int y = 0; y < source.height(); ++y) {
        expandRow(source, y, pixels.data());
        // Source row y, counted from the bottom, is written at offset y·rowBytes. This keeps the
        // image the right way up in a bottom-up target.
        packRow(target, &matcher, pixels.data(), targetBits + std::uint64_t(y) * target.rowBytes);
    }
}

} // namespace imvertia::gdi
