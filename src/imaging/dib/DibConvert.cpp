/*
 * Converts packed DIBs between bit counts and to and from bitmap objects. Every path ends in
 * convertInto, which makes a layout for the target depth, allocates a packed DIB with the chosen
 * colour table and lets gdi::convertPixels fill in its pixels from a view of the source.
 * DibFillTargetColors picks the table for DIB-to-DIB conversion, and DdbToDibFormat uses its own
 * fixed rules for bitmaps. DibChangeFormat goes from DIB to bitmap and back, deleting the bitmap
 * and palette in between.
 */
#include "imaging/dib/DibConvert.h"

#include "imaging/dib/Octree.h"
#include "imaging/gdi/PixelRows.h"

#include <algorithm>

namespace imvertia {

namespace {

bool supportedTarget(int bitCount)
{
    // Any other bit count makes the conversions return 0 at once.
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
}

void copyEntries(std::vector<std::uint32_t>& colours, const std::vector<gdi::PaletteEntry>& entries)
{
    // Copies as many entries as both lists have; with a 20-entry palette and 4 bits, only the
    // first 16 are used, and with a shorter palette the rest stay as they were.
    for (std::size_t i = 0; i < colours.size() && i < entries.size(); ++i)
        colours[i] = gdi::entryColour(entries[i]);
}

// Converts a view into a new packed DIB with the given colour table.
GlobalHandle convertInto(const DibView& source, int bitCount, const std::vector<std::uint32_t>& colours)
{
    // If createPackedDib fails, the block is empty, the target is invalid and 0 comes back.
    const DibLayout layout = gdi::makeLayout(source.width(), source.height(), std::uint16_t(bitCount));
    gdi::UniqueGlobal block(createPackedDib(layout, colours));
    LockedDib target(block.get());
    if (!target.valid())
        return 0;
    // The table written into the DIB is the one convertPixels maps pixels against, so the indices
    // match the stored colours.
    gdi::convertPixels(source, target.layout(), colours, target.bits());
    return block.release();
}

} // namespace

std::vector<std::uint32_t> DibFillTargetColors(int bitCount, const DibView& source, PaletteHandle palette)
{
    // Deeper targets have no colour table.
    if (bitCount > 8)
        return {};
    // Every entry starts black, so for 1 bit only entry 1 has to be set to white.
    std::vector<std::uint32_t> colours(std::size_t(1) << bitCount, 0);
    const auto paletteColours = gdi::paletteEntries(palette);
    if (bitCount == 1) {
        colours[1] = gdi::rgb(255, 255, 255);
    } else if (bitCount == 4 || bitCount == 8) {
        if (paletteColours) {
            copyEntries(colours, *paletteColours);
        } else if (source.bitCount() == bitCount) {
            // A source of the same depth keeps its own table, entry for entry.
            std::copy_n(source.colours().begin(), colours.size(), colours.begin());
        } else if (bitCount == 4) {
            const auto sixteen = gdi::standardSixteenColours();
            copyEntries(colours, std::vector<gdi::PaletteEntry>(sixteen.begin(), sixteen.end()));
        } else if (auto octree = octreeColours(source, 236, 8)) {
            copyEntries(colours, *octree);
        } else {
            const PaletteHandle halftone = gdi::createHalftonePalette();
            copyEntries(colours, gdi::paletteEntries(halftone).value_or(std::vector<gdi::PaletteEntry>{}));
            gdi::deletePalette(halftone);
        }
    }
    return colours;
}

GlobalHandle DibConvertBitCount(GlobalHandle dib, int bitCount, PaletteHandle palette)
{
    if (!supportedTarget(bitCount))
        return 0;
    LockedDib source(dib);
    if (!source.valid())
        return 0;
    const DibView view = source.view();
    return convertInto(view, bitCount, DibFillTargetColors(bitCount, view, palette));
}

BitmapHandle DibToDdb(GlobalHandle dib, PaletteHandle /*palette: only a palette display would use it*/)
{
    LockedDib source(dib);
    if (!source.valid())
        return 0;
    // findBitmap gives null when the compatible bitmap could not be made.
    const BitmapHandle ddb = gdi::createCompatibleBitmap(source.layout().width, source.layout().height);
    gdi::Bitmap* bitmap = gdi::findBitmap(ddb);
    if (!bitmap)
        return 0;
    // No colour table is passed; the bitmap's own layout decides the pixel format.
    gdi::convertPixels(source.view(), bitmap->layout, {}, bitmap->bits.data());
    return ddb;
}

GlobalHandle DdbToDib(BitmapHandle bitmap, PaletteHandle palette)
{
    return DdbToDibFormat(bitmap, 0, gdi::CompressionRgb, palette);
}

GlobalHandle DdbToDibFormat(BitmapHandle handle, int bitCount, std::uint32_t compression, PaletteHandle palette)
{
    const gdi::Bitmap* bitmap = gdi::findBitmap(handle);
    if (!bitmap || compression != gdi::CompressionRgb)
        return 0;
    if (bitCount == 0) {
        // A device-dependent bitmap reports the display's depth instead of its layout's. Depths
        // round up to 1, 4 or 8, and anything deeper becomes 24: 2 gives 4, while 16 and 32 give
        // 24.
        const int depth = bitmap->deviceDependent ? bitmap->deviceBitsPerPixel : bitmap->layout.bitCount;
        bitCount = depth <= 1 ? 1 : depth <= 4 ? 4 : depth <= 8 ? 8 : 24;
    }
    if (!supportedTarget(bitCount))
        return 0;
    std::vector<std::uint32_t> colours;
    if (bitCount == 1) {
        colours = {0, gdi::rgb(255, 255, 255)};
    } else if (bitCount == 4) {
        for (const gdi::PaletteEntry& entry : gdi::standardSixteenColours())
            colours.push_back(gdi::entryColour(entry));
    } else if (bitCount == 8) {
        // 256 black entries; a palette with fewer entries leaves the rest black, and a palette
        // whose entries cannot be read leaves all of them black.
        colours.assign(256, 0);
        copyEntries(
            colours,
            gdi::paletteEntries(palette ? palette : gdi::defaultPalette()).value_or(std::vector<gdi::PaletteEntry>{}));
    }
    // At 16, 24 or 32 bits the colour list stays empty.
    return convertInto(bitmap->view(), bitCount, colours);
}

GlobalHandle DibChangeFormat(GlobalHandle dib, int bitCount, std::uint32_t compression)
{
    // The DIB's own table gives the palette; a DIB without one uses the default palette.
    PaletteHandle palette = DibHandleCreatePalette(dib);
    if (!palette)
        palette = gdi::defaultPalette();
    const BitmapHandle ddb = DibToDdb(dib, palette);
    const GlobalHandle result = ddb ? DdbToDibFormat(ddb, bitCount, compression, palette) : 0;
    gdi::deleteBitmap(ddb);
    gdi::deletePalette(palette);
    return result;
}

} // namespace imvertia
