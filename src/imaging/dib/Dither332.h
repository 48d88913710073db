#pragma once

#include "imaging/dib/PackedDib.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace imvertia {

// The fixed 3-3-2 palette: index bits rrrgggbb; red and green levels 0..7 map
// to k × 255 / 7 rounded, blue levels 0..3 to 0, 85, 170, 255. 0x00RRGGBB.
const std::array<std::uint32_t, 256>& table332();

// Dithers one row of `width` blue-green-red pixels in place: byte i of
// `current` becomes pixel i's 3-3-2 index; a quarter of each pixel's error
// goes to the pixel below (in `next`), half to the pixel on its right, the
// rest is dropped.
void DitherRow332(std::size_t width, std::uint8_t* current, std::uint8_t* next);

// 8-bit 3-3-2 indices of a bottom-up 24-bit pixel array (rows padded to 4
// bytes) as a new block of height × ((width + 3) & ~3) bytes; 0 on failure.
GlobalHandle DitherBits332(const std::uint8_t* bits, std::size_t width, std::size_t height);

// A new 8-bit packed DIB of the image in the 3-3-2 colours, or a plain copy
// when the image has 8 bits per pixel or fewer. Other deep images are taken
// to 24 bits first. 0 on failure.
GlobalHandle DitherDib332(GlobalHandle dib);

// Palette of the 256 table colours, in identity form where the display has
// a system palette.
PaletteHandle Create332Palette();

PaletteHandle CopyLogPalette(PaletteHandle palette);
// A copy laid out like the system palette (static colours at both ends);
// 0 when the display has no system palette.
PaletteHandle MakeIdentityPalette(PaletteHandle palette);
// Renumbers an 8-bit DIB's pixels to the palette's nearest entries and gives
// it the palette's colours; 1, or 0 for a missing argument or a DIB that is
// not 8-bit.
int DibMapToPalette(GlobalHandle dib, PaletteHandle palette);

} // namespace imvertia
