#pragma once

#include "imaging/dib/PackedDib.h"
#include "imaging/gdi/DeviceContext.h"
#include "imaging/gdi/Rect.h"
#include "imaging/io/ByteSource.h"

#include <cstdio>

namespace imvertia {

// One image: its packed DIB, the logical palette made from its colour table
// (none without one) and a DIB section for drawing. The section is made on
// first use: conversions never draw, and copying every image's pixels into
// a section they never read would cost a large part of a conversion.
class CDib {
public:
    CDib() = default;
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;
    ~CDib() { Free(); }

    // Copies a packed DIB of `available` bytes into a block of its own.
    int CreateFromPacked(const std::uint8_t* packed, std::size_t available);
    // Takes the handle over, whatever the result; 0 for no handle or a block
    // that does not hold a DIB (which is then freed).
    int AttachHandle(GlobalHandle dib);
    // 1 when a BMP was read; the previous image stays otherwise.
    int ReadBmp(ByteSource& source);
    int WriteBmp(std::FILE* file);

    int RebuildPalette();
    // Forgets the section; the next Section() makes it anew.
    int RebuildBitmap();
    int RebuildGdiObjects();

    int ChangeBitCount(int bitCount);

    int IsEmpty() const;
    int GetBitCount() const;
    int GetWidth() const;
    int GetHeight() const;
    int GetColorCount() const;
    std::uint8_t* GetBits() const;
    GlobalHandle GetHandle() const { return m_hDib; }
    PaletteHandle GetPalette() const { return m_pPalette; }
    // The DIB section, made now if needed; 0 when it cannot be made.
    BitmapHandle Section();

    void Free();
    void FreeHandle();

    // Drawing (the blit's result, 1 or 0). Deep images on a palette display
    // are dithered to the 3-3-2 colours on the way.
    int Draw(gdi::DcHandle dc, int x, int y, std::uint32_t rop);
    int DrawPart(gdi::DcHandle dc, int x, int y, int width, int height, int sourceX, int sourceY, std::uint32_t rop);
    int DrawStretched(gdi::DcHandle dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                      int sourceHeight, std::uint32_t rop);
    // 1 when the image is deeper than 8 bits and the context has 8 or fewer.
    int NeedsDither(gdi::DcHandle dc);
    int DrawDithered(gdi::DcHandle dc, const gdi::Rect& destination, const gdi::Rect& source, std::uint32_t rop);

    // Transition effects 1 to 20 at (x, y): 1 when the effect ran, 0 for an
    // effect number out of range, a negative delay, a step below 1 (effects
    // 1 to 19) or nothing to draw.
    int ShowEffect(int effect, gdi::DcHandle dc, int x, int y, int step, int delay, std::uint32_t rop);
    // Effect 20: the picture from black in at most `frames` frames.
    int FadeIn(gdi::DcHandle dc, int x, int y, int frames, int delay);
    // Effect 19: square blocks in random order.
    int RevealBlocks(gdi::DcHandle dc, int x, int y, int blockSize, int delay, std::uint32_t rop);

private:
    GlobalHandle m_hDib = 0;
    PaletteHandle m_pPalette = 0;
    BitmapHandle m_hDibSection = 0;
};

} // namespace imvertia
