/*
 * Draws DIBs and bitmaps into device contexts. ScopedPalette and ImageContext are guards: they
 * select a palette, or a bitmap into a memory context, and put the previous objects back in their
 * destructors. Each paint function opens its palette guard in an inner scope, so the old palette
 * is selected back before any temporary palette is deleted. PaintDIB sends deep images on
 * 8-bit-or-less displays to DitherDisplayDIB, which paints a 3-3-2 dithered copy through the same
 * stretchDib helper.
 */
#include "imaging/dib/Paint.h"

#include "imaging/dib/Dither332.h"
#include "imaging/gdi/Blit.h"

namespace imvertia {

namespace {

// Stretches the source rectangle of a DIB onto the destination rectangle, as
// both paint calls do: COLORONCOLOR, source y measured from the bottom row.
int stretchDib(DcHandle dc, const Rect& destination, const LockedDib& dib, const Rect& source)
{
    gdi::setStretchBltMode(dc, gdi::COLORONCOLOR);
    // The source y is converted from a top-down rectangle to a bottom-up origin. For example,
    // height 100 with source top 10 and bottom 30 gives y 70. The subtraction is done in 64 bits
    // before it is cast.
    return gdi::stretchDIBits(dc, destination.left, destination.top, int(destination.width()),
                              int(destination.height()), source.left,
                              int(dib.layout().height - std::int64_t(source.bottom)), int(source.width()),
                              int(source.height()), dib.view(), gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
}

} // namespace

ScopedPalette::ScopedPalette(DcHandle dc, PaletteHandle palette, bool realize)
    : m_dc(dc)
{
    if (!palette)
        return;
    // The palette is selected as a background palette. When selection fails, m_previous stays 0,
    // so nothing is realized and the destructor does nothing.
    m_previous = gdi::selectPalette(dc, palette, true);
    if (m_previous && realize)
        gdi::realizePalette(dc);
}

ScopedPalette::~ScopedPalette()
{
    if (m_previous)
        gdi::selectPalette(m_dc, m_previous, true);
}

ImageContext::ImageContext(CDib& image, DcHandle target)
{
    const BitmapHandle section = image.Section();
    // Without a section or a known target context, m_memory stays 0 and the object tests false.
    if (!section || !gdi::findDc(target))
        return;
    m_memory = gdi::createCompatibleDc(target);
    if (!m_memory)
        return;
    // The displaced bitmap is kept for the destructor; a failed select leaves it 0, which also
    // makes the object test false.
    m_previousBitmap = gdi::selectBitmap(m_memory, section);
    // The palette goes into the target context, not the memory one; a null palette makes
    // ScopedPalette a no-op.
    m_palette.emplace(target, image.GetPalette());
}

ImageContext::~ImageContext()
{
    // The palette is restored explicitly first, so the target gets its old palette back before the
    // section is selected out and the memory context is deleted.
    m_palette.reset();
    if (m_previousBitmap)
        gdi::selectBitmap(m_memory, m_previousBitmap);
    gdi::deleteDc(m_memory);
}

int PaintDIB(DcHandle dc, const Rect& destination, GlobalHandle dib, const Rect& source, PaletteHandle palette,
             std::uint32_t rop)
{
    if (!dib || !gdi::findDc(dc))
        return 0;
    // Images deeper than 8 bits on a display of 8 bits or fewer are dithered; the caller's palette
    // and rop are not used on that path.
    if (DibHandleBitCount(dib) > 8 && gdi::getDeviceCaps(dc, gdi::BITSPIXEL) <= 8)
        return DitherDisplayDIB(dc, destination, dib, source, rop);
    const LockedDib locked(dib);
    if (!locked.valid())
        return 0;
    // A palette is made from the colour table only when the caller gave none; it is 0 for deep
    // images.
    const PaletteHandle made = palette ? 0 : DibCreatePalette(locked.view());
    int lines;
    {
        // The inner scope restores the previous palette before `made` is deleted below.
        const ScopedPalette selected(dc, palette ? palette : made);
        lines = stretchDib(dc, destination, locked, source);
    }
    gdi::deletePalette(made);
    return lines;
}

int DitherDisplayDIB(DcHandle dc, const Rect& destination, GlobalHandle dib, const Rect& source,
                     std::uint32_t /*rop: the copy is always SRCCOPY*/)
{
    if (!dib || !gdi::findDc(dc))
        return 0;
    // The dithered copy lives only for this call and is released through UniqueGlobal on every
    // return.
    const gdi::UniqueGlobal dithered(DitherDib332(dib));
    const LockedDib locked(dithered.get());
    if (!locked.valid())
        return 0;
    // The palette comes from the dithered copy's colour table, not from the original DIB.
    const PaletteHandle palette = DibCreatePalette(locked.view());
    int lines;
    {
        const ScopedPalette selected(dc, palette);
        lines = stretchDib(dc, destination, locked, source);
    }
    gdi::deletePalette(palette);
    return lines;
}

int PaintBitmap(DcHandle dc, const Rect& destination, BitmapHandle bitmap, const Rect& source, PaletteHandle palette,
                std::uint32_t rop)
{
    if (!gdi::findBitmap(bitmap) || !gdi::findDc(dc))
        return 0;
    const DcHandle memory = gdi::createCompatibleDc(dc);
    if (!memory)
        return 0;
    bool drawn = false;
    {
        // The palette is selected without realizing into the memory context and realized in the
        // target. The guards unwind in reverse order after the bitmap is selected back at the end
        // of the scope.
        const ScopedPalette memoryPalette(memory, palette, false);
        const ScopedPalette targetPalette(dc, palette);
        const BitmapHandle previous = gdi::selectBitmap(memory, bitmap);
        gdi::setStretchBltMode(dc, gdi::COLORONCOLOR);
        const int width = int(destination.width()), height = int(destination.height());
        // Equal sizes use a plain bitBlt; any size difference uses stretchBlt with the
        // COLORONCOLOR mode set just above.
        if (destination.width() == source.width() && destination.height() == source.height())
            drawn =
                gdi::bitBlt(dc, destination.left, destination.top, width, height, memory, source.left, source.top, rop);
        else
            drawn = gdi::stretchBlt(dc, destination.left, destination.top, width, height, memory, source.left,
                                    source.top, int(source.width()), int(source.height()), rop);
        // The bitmap is selected out before the memory context is deleted below.
        gdi::selectBitmap(memory, previous);
    }
    gdi::deleteDc(memory);
    return drawn ? 1 : 0;
}

} // namespace imvertia
