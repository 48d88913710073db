#pragma once

#include "imaging/gdi/Bitmap.h"
#include "imaging/gdi/DibFormat.h"
#include "imaging/gdi/GlobalMemory.h"
#include "imaging/gdi/Palette.h"

#include <cstdint>
#include <optional>
#include <span>

namespace imvertia {

using gdi::BitmapHandle;
using gdi::DibLayout;
using gdi::DibView;
using gdi::GlobalHandle;
using gdi::PaletteHandle;

// A packed DIB locked and checked for the length of a scope. Blocks that do
// not hold a DIB this library understands (or whose header promises more
// bytes than the block has) are not valid.
class LockedDib {
public:
    explicit LockedDib(GlobalHandle dib);

    bool valid() const { return m_layout.has_value(); }
    const DibLayout& layout() const { return *m_layout; }
    DibView view() const { return DibView(*m_layout, m_lock.data()); }
    std::uint8_t* data() const { return m_lock.data(); }
    std::uint8_t* bits() const { return m_lock.data() + m_layout->bitsOffset(); }

private:
    gdi::GlobalLock m_lock;
    std::optional<DibLayout> m_layout;
};

void DibFree(GlobalHandle dib);
// Bit count of the block's DIB; 0 when it holds none.
int DibHandleBitCount(GlobalHandle dib);
// A new zero-filled block of the same size with the same bytes.
GlobalHandle CopyGlobalHandle(GlobalHandle block);

// A new bottom-up packed DIB with a 40-byte header (image size filled in),
// the colour table of an 8-bit-or-less layout (black beyond `colours`) and
// zeroed pixels.
GlobalHandle createPackedDib(const DibLayout& layout, std::span<const std::uint32_t> colours);

// Logical palette of the colour table; 0 when the DIB has none.
PaletteHandle DibCreatePalette(const DibView& dib);
PaletteHandle DibHandleCreatePalette(GlobalHandle dib);

// A DIB section holding the same pixels and colours.
BitmapHandle DibToSection(const DibView& dib);
BitmapHandle DibHandleToSection(GlobalHandle dib);

} // namespace imvertia
