#pragma once

#include "imaging/dib/CDib.h"
#include "imaging/gdi/DeviceContext.h"
#include "imaging/gdi/Rect.h"

#include <cstdint>

namespace imvertia {

using gdi::DcHandle;
using gdi::Rect;

// Selects a palette into a context as a background palette and realizes it;
// selects the previous one back when it ends. No palette does nothing.
class ScopedPalette {
public:
    ScopedPalette(DcHandle dc, PaletteHandle palette, bool realize = true);
    ScopedPalette(const ScopedPalette&) = delete;
    ScopedPalette& operator=(const ScopedPalette&) = delete;
    ~ScopedPalette();

private:
    DcHandle m_dc;
    PaletteHandle m_previous = 0;
};

// A memory context compatible with `target` holding the image's DIB section,
// with the image's palette realized in the target as a background palette;
// all of it put back when it ends. False when any of it cannot be made.
class ImageContext {
public:
    ImageContext(CDib& image, DcHandle target);
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;
    ~ImageContext();

    explicit operator bool() const { return m_memory != 0 && m_previousBitmap != 0; }
    DcHandle dc() const { return m_memory; }

private:
    DcHandle m_memory = 0;
    BitmapHandle m_previousBitmap = 0;
    std::optional<ScopedPalette> m_palette;
};

// Draws the source rectangle of a packed DIB (top-down image coordinates)
// into the destination rectangle with SRCCOPY; deep images on a palette
// display go through DitherDisplayDIB. The palette is the caller's, or one
// made from the DIB's colour table. Scan lines drawn, 0 on failure.
int PaintDIB(DcHandle dc, const Rect& destination, GlobalHandle dib, const Rect& source, PaletteHandle palette,
             std::uint32_t rop);
// The same through a temporary 3-3-2 dithered copy of the DIB.
int DitherDisplayDIB(DcHandle dc, const Rect& destination, GlobalHandle dib, const Rect& source, std::uint32_t rop);
// Copies (same sizes) or stretches a bitmap's source rectangle onto the
// destination rectangle with the caller's raster operation; nonzero when the
// blit succeeded.
int PaintBitmap(DcHandle dc, const Rect& destination, BitmapHandle bitmap, const Rect& source, PaletteHandle palette,
                std::uint32_t rop);

} // namespace imvertia
