#pragma once

#include "imaging/gdi/ColourMatch.h"
#include "imaging/gdi/DibFormat.h"

#include <cstdint>

namespace imvertia::gdi {

// Reads one row of a DIB as 0x00RRGGBB pixels. Deep pixels go through the
// layout's masks, each channel scaled to 8 bits by shifting.
void expandRow(const DibView& source, int y, std::uint32_t* out);
// The same for `count` pixels from column `left` of a row's bytes.
void expandSpan(const DibView& source, const std::uint8_t* row, int left, int count, std::uint32_t* out);

// Writes 0x00RRGGBB pixels as one row of the layout (uncompressed, default
// masks). Images of 8 bits or fewer take the nearest colour of `matcher`.
void packRow(const DibLayout& target, ColourMatcher* matcher, const std::uint32_t* pixels, std::uint8_t* row);

// Converts every pixel of `source` into `target` (same width and height):
// what a plain blit between two DIB sections does.
void convertPixels(const DibView& source, const DibLayout& target, std::span<const std::uint32_t> targetColours,
                   std::uint8_t* targetBits);

// One channel of a masked pixel, scaled to 8 bits.
inline unsigned maskedChannel(std::uint32_t pixel, std::uint32_t mask)
{
    const int shift = MaskShift(mask);
    if (shift < 0)
        return 0;
    const std::uint32_t value = (pixel & mask) >> shift;
    const int scale = MaskScaleShift(mask);
    return scale >= 0 ? (value << scale) & 0xFF : value >> -scale;
}

} // namespace imvertia::gdi
