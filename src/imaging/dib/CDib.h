#pragma once

#include "imaging/dib/PackedDib.h"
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

private:
    GlobalHandle m_hDib = 0;
    PaletteHandle m_pPalette = 0;
    BitmapHandle m_hDibSection = 0;
};

} // namespace imvertia
