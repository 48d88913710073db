/*
 * Wraps packed DIBs held in global memory blocks. LockedDib locks a block and parses its layout
 * once. Each handle-taking function builds one on the stack, checks valid() and passes its view to
 * the view-taking variant. The functions that make blocks keep them in a UniqueGlobal and call
 * release() only after every step has succeeded, so an early return leaves the new block with that
 * owner.
 */
#include "imaging/dib/PackedDib.h"

#include <cstring>

namespace imvertia {

LockedDib::LockedDib(GlobalHandle dib)
    : m_lock(dib)
{
    // The layout is inspected only when the lock succeeded; otherwise m_layout stays empty and
    // valid() is false.
    if (m_lock)
        m_layout = gdi::inspectPackedDib(m_lock.data(), m_lock.size());
}

void DibFree(GlobalHandle dib)
{
    gdi::globalFree(dib);
}

int DibHandleBitCount(GlobalHandle dib)
{
    LockedDib locked(dib);
    // A block that is not a recognised DIB reports bit count 0, the same as a null handle.
    return locked.valid() ? locked.layout().bitCount : 0;
}

GlobalHandle CopyGlobalHandle(GlobalHandle block)
{
    gdi::GlobalLock source(block);
    if (!source)
        return 0;
    const std::size_t size = source.size();
    gdi::UniqueGlobal copy(gdi::globalAlloc(size));
    gdi::GlobalLock target(copy.get());
    // When the allocation or its lock fails, 0 is returned and the new block is still owned by
    // `copy`.
    if (!target)
        return 0;
    std::memcpy(target.data(), source.data(), size);
    // Ownership of the filled block passes to the caller.
    return copy.release();
}

GlobalHandle createPackedDib(const DibLayout& layout, std::span<const std::uint32_t> colours)
{
    // The layout is rebuilt from width, height and bit count alone, so the strides, colour count
    // and image size used below come from makeLayout and not from the caller.
    DibLayout made = gdi::makeLayout(layout.width, layout.height, layout.bitCount);
    // Empty or oversized images are rejected before any memory is allocated.
    if (made.width < 1 || made.height < 1 || made.imageBytes > gdi::maxImageBytes())
        return 0;
    gdi::UniqueGlobal block(gdi::globalAlloc(made.totalBytes()));
    gdi::GlobalLock lock(block.get());
    if (!lock)
        return 0;
    gdi::InfoHeader header;
    header.width = made.width;
    header.height = made.height;
    header.bitCount = made.bitCount;
    header.sizeImage = std::uint32_t(made.imageBytes);
    gdi::writeInfoHeader(lock.data(), header);
    // Table entries are 4 bytes in blue, green, red order; the fourth byte is not written.
    std::uint8_t* entry = lock.data() + made.coloursOffset();
    // The loop stops at the shorter of the layout's table and the given colours, so extra colours
    // are ignored.
    for (std::size_t i = 0; i < made.colourCount && i < colours.size(); ++i, entry += 4) {
        entry[0] = std::uint8_t(gdi::blueOf(colours[i]));
        entry[1] = std::uint8_t(gdi::greenOf(colours[i]));
        entry[2] = std::uint8_t(gdi::redOf(colours[i]));
    }
    return block.release();
}

PaletteHandle DibCreatePalette(const DibView& dib)
{
    // Layouts with no colour table (deeper than 8 bits) give no palette.
    const std::uint32_t count = dib.layout().colourCount;
    if (count == 0)
        return 0;
    std::vector<gdi::PaletteEntry> entries;
    entries.reserve(count);
    // The count is also bounded by the view's colour span, in case that span is shorter than the
    // header's count.
    for (std::uint32_t i = 0; i < count && i < dib.colours().size(); ++i) {
        const std::uint32_t c = dib.colours()[i];
        entries.push_back(
            {std::uint8_t(gdi::redOf(c)), std::uint8_t(gdi::greenOf(c)), std::uint8_t(gdi::blueOf(c)), 0});
    }
    return gdi::createPalette(std::move(entries));
}

PaletteHandle DibHandleCreatePalette(GlobalHandle dib)
{
    LockedDib locked(dib);
    return locked.valid() ? DibCreatePalette(locked.view()) : 0;
}

BitmapHandle DibToSection(const DibView& dib)
{
    DibLayout layout = dib.layout();
    // The section is made bottom-up whatever the orientation of the source.
    layout.topDown = false;
    const BitmapHandle section = gdi::createDibSection(layout, dib.colours());
    gdi::Bitmap* bitmap = gdi::findBitmap(section);
    // A failed section creation leaves no bitmap to find, so 0 is returned.
    if (!bitmap)
        return 0;
    for (int y = 0; y < layout.height; ++y)
        std::memcpy(bitmap->bits.data() + std::uint64_t(y) * layout.rowBytes, dib.row(y), layout.rowBytes);
    return section;
}

BitmapHandle DibHandleToSection(GlobalHandle dib)
{
    LockedDib locked(dib);
    return locked.valid() ? DibToSection(locked.view()) : 0;
}

} // namespace imvertia
