#pragma once

#include "imaging/gdi/DibFormat.h"
#include "imaging/gdi/HandleTable.h"

#include <cstdint>
#include <span>
#include <vector>

namespace imvertia::gdi {

// Bitmaps: DIB sections (a DIB's format with pixels of their own) and
// device-dependent bitmaps, which have the display's format (32 bits per
// pixel, blue-green-red-unused). Both are stored bottom row first.
using BitmapHandle = RawHandle;

struct Bitmap final : GdiObject {
    bool deviceDependent = false;
    bool stock = false;         // shared; deleting it does nothing
    int deviceBitsPerPixel = 0; // the depth a device-dependent bitmap reports
    DibLayout layout;
    std::vector<std::uint32_t> colours; // 2^bits entries for 8 bits or fewer
    std::vector<std::uint8_t> bits;

    DibView view() const { return DibView(layout, bits.data(), colours); }
};

// A DIB section of the layout (bottom-up, uncompressed or bit fields) with
// zeroed pixels and the given colour table; 0 when it cannot be made.
BitmapHandle createDibSection(const DibLayout& layout, std::span<const std::uint32_t> colours);
// A device-dependent bitmap of the display's format, zeroed.
BitmapHandle createCompatibleBitmap(int width, int height);

// The 1×1 bitmap a memory device context holds before one is selected.
BitmapHandle stockBitmap();

Bitmap* findBitmap(BitmapHandle bitmap);
bool deleteBitmap(BitmapHandle bitmap);

// Replaces colour-table entries from `start`; the count set, 0 for none.
std::size_t setDibColourTable(BitmapHandle section, std::size_t start, std::span<const std::uint32_t> colours);

} // namespace imvertia::gdi
