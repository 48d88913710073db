/*
 * Dithers deep images to a fixed 256-colour 3-3-2 palette, and matches 8-bit DIBs to palettes.
 * DitherDib332 brings the source to plain bottom-up 24-bit rows, and DitherBits332 passes them one
 * at a time to DitherRow332. That function turns a working copy of each row into indices,
 * spreading the error to the right and into the copy of the row below. The indices go into an
 * 8-bit packed DIB with table332 as its table. That DIB is then renumbered against
 * Create332Palette, whose order follows the system palette on a palette display.
 */
#include "imaging/dib/Dither332.h"

#include "imaging/dib/DibConvert.h"
#include "imaging/gdi/ColourMatch.h"
#include "imaging/gdi/Display.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace imvertia {

namespace {

std::uint8_t clampAdd(std::uint8_t value, int delta)
{
    // Diffused error cannot wrap a byte: 250 plus 20 gives 255, and 10 minus 30 gives 0.
    return std::uint8_t(std::clamp(int(value) + delta, 0, 255));
}

} // namespace

const std::array<std::uint32_t, 256>& table332()
{
    // Built once, on the first call, as a function-local static.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            // Red level 3 gives (765 + 3) / 7 = 109 and level 7 gives 255; blue level 3 gives 255.
            const unsigned red = ((i >> 5) * 255 + 3) / 7;
            const unsigned green = (((i >> 2) & 7) * 255 + 3) / 7;
            const unsigned blue = (i & 3) * 85;
            t[i] = gdi::rgb(red, green, blue);
        }
        return t;
    }();
    return table;
}

void DitherRow332(std::size_t width, std::uint8_t* current, std::uint8_t* next)
{
    const auto& table = table332();
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint8_t* pixel = current + 3 * i;
        const int blue = pixel[0], green = pixel[1], red = pixel[2];
        // Blue is rounded to the nearest of four levels: 128 is 85 × 1 remainder 43, so level 1,
        // while 129 gives level 2.
        const int blueLevel = blue / 85 + (blue % 85 > 43 ? 1 : 0);
        // Red and green are truncated to their top three bits, in index bits 5 to 7 and 2 to 4;
        // red 200 gives 192, and green 200 gives 24 (level 6). With blue 129, the pixel's index is
        // 192 + 24 + 2 = 218.
        const unsigned index = unsigned(red & 0xE0) + unsigned((green >> 3) & 0xFC) + unsigned(blueLevel);
        // Byte i lies in pixel i / 3, which has already been read (for i = 0 the pixel's channels
        // are already held in locals), so the row can be overwritten in place.
        current[i] = std::uint8_t(index);

        // Each channel's error is shifted right by 2 to take a quarter, rounding towards minus
        // infinity: blue 129 against level 170 gives -41 >> 2 = -11.
        const int errors[3] = {
            (blue - int(gdi::blueOf(table[index]))) >> 2,
            (green - int(gdi::greenOf(table[index]))) >> 2,
            (red - int(gdi::redOf(table[index]))) >> 2,
        };
        for (int c = 0; c < 3; ++c)
            next[3 * i + c] = clampAdd(next[3 * i + c], errors[c]);
        // The last pixel has no right neighbour, so its half share is dropped.
        if (i + 1 < width) {
            for (int c = 0; c < 3; ++c)
                current[3 * (i + 1) + c] = clampAdd(current[3 * (i + 1) + c], 2 * errors[c]);
        }
    }
}

GlobalHandle DitherBits332(const std::uint8_t* bits, std::size_t width, std::size_t height)
{
    if (!bits || width == 0 || height == 0)
        return 0;
    // Source rows are padded to 4 bytes: width 5 needs 15 bytes, stored as 16. The target's 5-byte
    // rows are stored as 8.
    const std::size_t sourceRow = (3 * width + 3) & ~std::size_t(3);
    const std::size_t targetRow = (width + 3) & ~std::size_t(3);
    // The block holds only the index rows, with no header.
    gdi::UniqueGlobal block(gdi::globalAlloc(height * targetRow));
    gdi::GlobalLock target(block.get());
    if (!target)
        return 0;
    std::vector<std::uint8_t> current(bits, bits + sourceRow);
    // For a single row, `next` is filled with row 0 again and serves only as scratch.
    std::vector<std::uint8_t> next(bits + (height > 1 ? sourceRow : 0), bits + (height > 1 ? 2 : 1) * sourceRow);
    for (std::size_t y = 0; y < height; ++y) {
        DitherRow332(width, current.data(), next.data());
        std::memcpy(target.data() + y * targetRow, current.data(), width); // padding stays zero
        current.swap(next);
        // After the swap, `current` is the row below with its share of the error. `next` is
        // reloaded from row y + 2, capped at the last row, so near the bottom it only refills
        // scratch; height 3 loads row 2 three times.
        const std::size_t following = std::min(y + 2, height - 1);
        std::memcpy(next.data(), bits + following * sourceRow, sourceRow);
    }
    return block.release();
}

GlobalHandle DitherDib332(GlobalHandle dib)
{
    LockedDib source(dib);
    if (!source.valid())
        return 0;
    // At 8 bits or fewer the DIB is copied unchanged.
    if (source.layout().bitCount <= 8)
        return CopyGlobalHandle(dib);

    // The dither reads plain bottom-up 24-bit rows.
    gdi::UniqueGlobal converted;
    const std::uint8_t* bits = source.bits();
    if (source.layout().bitCount != 24 || source.layout().topDown) {
        converted.reset(DibConvertBitCount(dib, 24, 0));
        LockedDib plain(converted.get());
        if (!plain.valid())
            return 0;
        bits = plain.bits(); // stays valid while `converted` lives
    }
    // Width and height come from the source; the converted copy has the same size.
    const int width = source.layout().width, height = source.layout().height;
    gdi::UniqueGlobal indices(DitherBits332(bits, std::size_t(width), std::size_t(height)));
    gdi::GlobalLock dithered(indices.get());
    if (!dithered)
        return 0;

    const auto& table = table332();
    // The table of 256 entries is stored, and clrUsed is set to 256 to match.
    gdi::UniqueGlobal result(createPackedDib(gdi::makeLayout(width, height, 8), table));
    {
        LockedDib target(result.get());
        if (!target.valid())
            return 0;
        gdi::InfoHeader header = gdi::readInfoHeader(target.data());
        header.clrUsed = 256;
        gdi::writeInfoHeader(target.data(), header);
        // An 8-bit layout's imageBytes is height × ((width + 3) & ~3), the size of DitherBits332's
        // block.
        std::memcpy(target.bits(), dithered.data(), target.layout().imageBytes);
    }
    const PaletteHandle palette = Create332Palette();
    // On a palette display the identity palette reorders the colours, so the pixels are renumbered
    // to match it. A failure here leaves the DIB in table332 order.
    DibMapToPalette(result.get(), palette);
    gdi::deletePalette(palette);
    return result.release();
}

PaletteHandle CopyLogPalette(PaletteHandle palette)
{
    auto entries = gdi::paletteEntries(palette);
    // A missing or empty palette gives 0.
    if (!entries || entries->empty())
        return 0;
    return gdi::createPalette(std::move(*entries));
}

PaletteHandle MakeIdentityPalette(PaletteHandle palette)
{
    if (!palette)
        return 0;
    const PaletteHandle copy = CopyLogPalette(palette);
    if (!copy)
        return 0;
    const gdi::DisplayCaps caps = gdi::displayCaps();
    // Only a palette display with at most 256 colours gets an identity palette.
    if (!caps.paletteDevice || caps.numColors > 256) {
        gdi::deletePalette(copy);
        return 0;
    }
    // The entries are the system palette as it stands after the copy's colours have been realised.
    std::vector<gdi::PaletteEntry> system = gdi::systemPaletteAfterRealizing(*gdi::paletteEntries(copy));
    // Entries in the first and last `half` positions keep flags 0, and the ones in between are
    // marked no-collapse. With numColors 20 and 256 entries, 0 to 9 and 246 to 255 get 0, and 10
    // to 245 get no-collapse.
    const std::size_t half = std::size_t(std::max(caps.numColors, 0)) / 2;
    for (std::size_t i = 0; i < system.size(); ++i)
        system[i].flags =
            (i < half || i >= system.size() - std::min(half, system.size())) ? 0 : gdi::kPaletteNoCollapse;
    // The copy is resized to the system palette's length, then all of its entries are overwritten.
    if (system.empty() || !gdi::resizePalette(copy, system.size()) || !gdi::setPaletteEntries(copy, 0, system)) {
        gdi::deletePalette(copy);
        return 0;
    }
    return copy;
}

PaletteHandle Create332Palette()
{
    std::vector<gdi::PaletteEntry> entries;
    entries.reserve(256);
    for (std::uint32_t colour : table332())
        entries.push_back({std::uint8_t(gdi::redOf(colour)), std::uint8_t(gdi::greenOf(colour)),
                           std::uint8_t(gdi::blueOf(colour)), 0});
    const PaletteHandle plain = gdi::createPalette(std::move(entries));
    const PaletteHandle identity = MakeIdentityPalette(plain);
    // Without a system palette the plain palette is returned.
    if (!identity)
        return plain;
    gdi::deletePalette(plain);
    return identity;
}

int DibMapToPalette(GlobalHandle dib, PaletteHandle palette)
{
    const auto entries = gdi::paletteEntries(palette);
    if (!dib || !entries || entries->empty())
        return 0;
    LockedDib target(dib);
    if (!target.valid() || target.layout().bitCount != 8)
        return 0;
    std::vector<std::uint32_t> paletteColours;
    // At most 256 palette colours are matched against.
    for (std::size_t i = 0; i < entries->size() && i < 256; ++i)
        paletteColours.push_back(gdi::entryColour((*entries)[i]));

    const DibView view = target.view();
    std::array<std::uint8_t, 256> map{};
    // Each of the 256 old indices is mapped once; one pass then rewrites every byte of the pixel
    // array, padding included.
    for (unsigned i = 0; i < 256; ++i)
        map[i] = std::uint8_t(gdi::nearestColourIndex(paletteColours, view.colours()[i]));
    std::uint8_t* bits = target.bits();
    for (std::uint64_t i = 0; i < target.layout().imageBytes; ++i)
        bits[i] = map[bits[i]];

    // Only the entries the table really has are rewritten.
    std::uint8_t* entry = target.data() + target.layout().coloursOffset();
    const std::size_t count = std::min<std::size_t>({target.layout().colourCount, entries->size(), 256});
    for (std::size_t i = 0; i < count; ++i, entry += target.layout().colourEntryBytes) {
        // Entries are written blue, green, red at the table's stride, and their fourth byte is
        // left as it was.
        entry[0] = (*entries)[i].blue;
        entry[1] = (*entries)[i].green;
        entry[2] = (*entries)[i].red;
    }
    return 1;
}

} // namespace imvertia
