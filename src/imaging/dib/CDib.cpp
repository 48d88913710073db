/*
 * Implements CDib, which owns one packed DIB handle along with a palette and a DIB section made on
 * demand. AttachHandle and ChangeBitCount install a new handle after releasing the old state, then
 * RebuildGdiObjects makes the palette from the new colour table and drops the section. Section()
 * recreates the section the next time it is asked for. Free releases all three objects, and the
 * getters read the layout through a fresh LockedDib on each call.
 */
#include "imaging/dib/CDib.h"

#include "imaging/dib/BmpFile.h"
#include "imaging/dib/DibConvert.h"

#include <cstring>

namespace imvertia {

int CDib::CreateFromPacked(const std::uint8_t* packed, std::size_t available)
{
    // inspectPackedDib checks the bytes against `available` before totalBytes() of them are
    // copied; on failure the current image is kept.
    const std::optional<DibLayout> layout = gdi::inspectPackedDib(packed, available);
    if (!layout)
        return 0;
    gdi::UniqueGlobal block(gdi::globalAlloc(layout->totalBytes()));
    gdi::GlobalLock lock(block.get());
    if (!lock)
        return 0;
    std::memcpy(lock.data(), packed, layout->totalBytes());
    return AttachHandle(block.release());
}

int CDib::AttachHandle(GlobalHandle dib)
{
    if (!dib)
        return 0;
    // A bit count of 0 marks a block that holds no DIB. The handle has already been taken over, so
    // it is freed here.
    if (DibHandleBitCount(dib) == 0) {
        gdi::globalFree(dib);
        return 0;
    }
    // Free runs only after the check, so a rejected handle leaves the previous image in place.
    Free();
    m_hDib = dib;
    // The result is RebuildBitmap's: 1 for a non-empty DIB, even when no palette could be made.
    return RebuildGdiObjects();
}

int CDib::ReadBmp(ByteSource& source)
{
    const GlobalHandle dib = readBmp(source);
    return dib ? AttachHandle(dib) : 0;
}

int CDib::WriteBmp(std::FILE* file)
{
    return writeBmp(m_hDib, file) ? 1 : 0;
}

int CDib::RebuildPalette()
{
    gdi::deletePalette(m_pPalette);
    // m_pPalette becomes 0 when the DIB has no colour table or no handle is held.
    m_pPalette = DibHandleCreatePalette(m_hDib);
    return m_pPalette ? 1 : 0;
}

int CDib::RebuildBitmap()
{
    // Only releases the section; it is not made again until Section() is called.
    gdi::deleteBitmap(m_hDibSection);
    m_hDibSection = 0;
    return IsEmpty() ? 0 : 1;
}

int CDib::RebuildGdiObjects()
{
    RebuildPalette();
    return RebuildBitmap();
}

BitmapHandle CDib::Section()
{
    // Made lazily, once per handle, after each RebuildBitmap or Free has cleared it.
    if (!m_hDibSection && m_hDib)
        m_hDibSection = DibHandleToSection(m_hDib);
    return m_hDibSection;
}

int CDib::ChangeBitCount(int bitCount)
{
    if (IsEmpty())
        return 0;
    // Asking for the current depth returns 1 without converting.
    if (GetBitCount() == bitCount)
        return 1;
    const GlobalHandle converted = DibConvertBitCount(m_hDib, bitCount, 0);
    if (!converted)
        return 0;
    // Only the handle is freed here; RebuildGdiObjects then replaces the palette and the section.
    FreeHandle();
    m_hDib = converted;
    // Its result is ignored, so the conversion counts as done once the handle is swapped.
    RebuildGdiObjects();
    return 1;
}

int CDib::IsEmpty() const
{
    return LockedDib(m_hDib).valid() ? 0 : 1;
}

int CDib::GetBitCount() const
{
    LockedDib dib(m_hDib);
    return dib.valid() ? dib.layout().bitCount : 0;
}

int CDib::GetWidth() const
{
    LockedDib dib(m_hDib);
    return dib.valid() ? dib.layout().width : 0;
}

int CDib::GetHeight() const
{
    LockedDib dib(m_hDib);
    return dib.valid() ? dib.layout().height : 0;
}

int CDib::GetColorCount() const
{
    LockedDib dib(m_hDib);
    return dib.valid() ? int(dib.layout().colourCount) : 0;
}

std::uint8_t* CDib::GetBits() const
{
    LockedDib dib(m_hDib);
    return dib.valid() ? dib.bits() : nullptr;
}

void CDib::Free()
{
    FreeHandle();
    gdi::deletePalette(m_pPalette);
    m_pPalette = 0;
    gdi::deleteBitmap(m_hDibSection);
    m_hDibSection = 0;
}

void CDib::FreeHandle()
{
    gdi::globalFree(m_hDib);
    m_hDib = 0;
}

} // namespace imvertia
