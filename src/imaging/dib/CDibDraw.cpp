// Drawing a CDib on a device context.
#include "imaging/dib/CDib.h"

#include "imaging/dib/Paint.h"
#include "imaging/gdi/Blit.h"

namespace imvertia {

// An empty image has bit count 0, so it never takes the dithered path.
int CDib::NeedsDither(DcHandle dc)
{
    return GetBitCount() > 8 && gdi::getDeviceCaps(dc, gdi::BITSPIXEL) <= 8 ? 1 : 0;
}

int CDib::DrawDithered(DcHandle dc, const Rect& destination, const Rect& source, std::uint32_t rop)
{
    return DitherDisplayDIB(dc, destination, m_hDib, source, rop);
}

int CDib::Draw(DcHandle dc, int x, int y, std::uint32_t rop)
{
    const int width = GetWidth(), height = GetHeight();
    // The deep image goes through DitherDisplayDIB, with the whole image as its source.
    if (NeedsDither(dc))
        return DrawDithered(dc, gdi::rectOf(x, y, width, height), Rect{0, 0, width, height}, rop);
    const ImageContext image(*this, dc);
    // When the image context cannot be set up, it tests false and the draw returns 0 without a
    // blit.
    return image && gdi::bitBlt(dc, x, y, width, height, image.dc(), 0, 0, rop) ? 1 : 0;
}

int CDib::DrawPart(DcHandle dc, int x, int y, int width, int height, int sourceX, int sourceY, std::uint32_t rop)
{
    // Source and destination have the same width and height, so both rectangles passed to the
    // dithered path are the same size.
    if (NeedsDither(dc))
        return DrawDithered(dc, gdi::rectOf(x, y, width, height), gdi::rectOf(sourceX, sourceY, width, height), rop);
    const ImageContext image(*this, dc);
    return image && gdi::bitBlt(dc, x, y, width, height, image.dc(), sourceX, sourceY, rop) ? 1 : 0;
}

int CDib::DrawStretched(DcHandle dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                        int sourceHeight, std::uint32_t rop)
{
    // The dithered path gets the destination and source rectangles with their own, possibly
    // different, sizes.
    if (NeedsDither(dc))
        return DrawDithered(dc, gdi::rectOf(x, y, width, height),
                            gdi::rectOf(sourceX, sourceY, sourceWidth, sourceHeight), rop);
    const ImageContext image(*this, dc);
    return image
            && gdi::stretchBlt(dc, x, y, width, height, image.dc(), sourceX, sourceY, sourceWidth, sourceHeight, rop)
        ? 1
        : 0;
}

} // namespace imvertia
