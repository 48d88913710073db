#pragma once

#include "imaging/gdi/DeviceContext.h"
#include "imaging/gdi/DibFormat.h"

#include <cstdint>

namespace imvertia::gdi {

// The blit engine. Every blit is clipped to the destination surface and, for
// raster operations that read a source, to the source: a destination pixel
// whose source pixel lies outside the source image is left unchanged.
// Stretches take the nearest source sample (COLORONCOLOR). The pattern of
// the ternary operations is the default white brush.

// Ternary raster-operation codes.
constexpr std::uint32_t SRCCOPY = 0x00CC0020;
constexpr std::uint32_t SRCPAINT = 0x00EE0086;
constexpr std::uint32_t SRCAND = 0x008800C6;
constexpr std::uint32_t SRCINVERT = 0x00660046;
constexpr std::uint32_t SRCERASE = 0x00440328;
constexpr std::uint32_t NOTSRCCOPY = 0x00330008;
constexpr std::uint32_t NOTSRCERASE = 0x001100A6;
constexpr std::uint32_t MERGEPAINT = 0x00BB0226;
constexpr std::uint32_t PATCOPY = 0x00F00021;
constexpr std::uint32_t DSTINVERT = 0x00550009;
constexpr std::uint32_t BLACKNESS = 0x00000042;
constexpr std::uint32_t WHITENESS = 0x00FF0062;

constexpr unsigned DIB_RGB_COLORS = 0;

// One ternary operation (the code's middle byte) on 0x00RRGGBB values.
std::uint32_t applyRop3(std::uint8_t rop3, std::uint32_t pattern, std::uint32_t source, std::uint32_t destination);
bool ropUsesSource(std::uint32_t rop);
bool ropUsesDestination(std::uint32_t rop);

// Zero width or height draws nothing and succeeds; negative sizes (mirror
// images) are not supported and fail.
bool bitBlt(DcHandle destination, int x, int y, int width, int height, DcHandle source, int sourceX, int sourceY,
            std::uint32_t rop);
bool stretchBlt(DcHandle destination, int x, int y, int width, int height, DcHandle source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight, std::uint32_t rop);
// Draws part of a DIB; sourceY counts from the DIB's bottom row, as the
// platform's call does. The number of scan lines drawn (the source height),
// 0 on failure. Only DIB_RGB_COLORS is understood.
int stretchDIBits(DcHandle destination, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                  int sourceHeight, const DibView& dib, unsigned usage, std::uint32_t rop);

// Pixels (0x00RRGGBB, top row first) of an area inside a DIB or bitmap, and
// back into a bitmap in its own format.
void readDibArea(const DibView& dib, const Rect& area, std::uint32_t* out);
void writeBitmapArea(Bitmap& bitmap, const Rect& area, const std::uint32_t* pixels);

// The surface a context draws on, as pixels: what a test or a capture reads.
// Empty for a context without one.
std::vector<std::uint32_t> readSurface(DcHandle dc, const Rect& area);

} // namespace imvertia::gdi
