#pragma once

#include "imaging/dib/PackedDib.h"

#include <cstdint>
#include <vector>

namespace imvertia {

// Colour table of a conversion target of `bitCount` bits (2^bits entries,
// 0x00RRGGBB; none above 8 bits):
//   1: black and white;
//   4: the palette's first 16 entries, else the source's 16 colours when the
//      source has 4 bits, else the sixteen standard colours;
//   8: the palette's first 256 entries, else the source's 256 colours when the
//      source has 8 bits, else an octree palette of at most 236 colours, else
//      the halftone palette.
// Entries beyond a palette's size stay black.
std::vector<std::uint32_t> DibFillTargetColors(int bitCount, const DibView& source, PaletteHandle palette);

// A new packed DIB of the bit count (1, 4, 8, 16, 24 or 32) with the colours
// above; pixels take the nearest colour of the target's table. 0 on failure.
GlobalHandle DibConvertBitCount(GlobalHandle dib, int bitCount, PaletteHandle palette);

// Device-dependent bitmap of the DIB for the display.
BitmapHandle DibToDdb(GlobalHandle dib, PaletteHandle palette);
// A new packed DIB of the bitmap at the bitmap's own depth (1, 4, 8 or 24).
GlobalHandle DdbToDib(BitmapHandle bitmap, PaletteHandle palette);
// A new packed DIB of the bitmap in the given format; bit count 0 means the
// bitmap's depth. Only uncompressed formats can be made. The colour table of
// 8 bits comes from the palette (the default palette when none is given), of
// 4 bits from the sixteen standard colours, of 1 bit black and white.
GlobalHandle DdbToDibFormat(BitmapHandle bitmap, int bitCount, std::uint32_t compression, PaletteHandle palette);
// The DIB in another format, through a device-dependent bitmap.
GlobalHandle DibChangeFormat(GlobalHandle dib, int bitCount, std::uint32_t compression);

} // namespace imvertia
