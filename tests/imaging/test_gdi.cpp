// The stand-in for global memory and GDI objects.
#include "imaging/gdi/Bitmap.h"
#include "imaging/gdi/GlobalMemory.h"
#include "imaging/gdi/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace imvertia::gdi;

// Blocks start zeroed; each lock increments a count and returns the same pointer.
TEST(GlobalMemory, BlocksAreZeroFilledAndCountLocks)
{
    UniqueGlobal block(globalAlloc(64));
    ASSERT_TRUE(block);
    EXPECT_EQ(globalSize(block.get()), 64u);
    std::uint8_t* data = globalLock(block.get());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(std::all_of(data, data + 64, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(globalLock(block.get()), data);
    EXPECT_EQ(globalLockCount(block.get()), 2u);
    // Unlock reports true while the block is still locked after it, so the second unlock, which
    // reaches zero, returns false.
    EXPECT_TRUE(globalUnlock(block.get()));
    EXPECT_FALSE(globalUnlock(block.get()));
    EXPECT_FALSE(globalUnlock(block.get())) << "an unlocked block stays at zero";

    data[63] = 7;
    // Growing keeps the old bytes; the pointer is fetched again because the block may have moved.
    ASSERT_TRUE(globalReAlloc(block.get(), 128));
    data = globalLock(block.get());
    EXPECT_EQ(data[63], 7);
    EXPECT_EQ(data[127], 0) << "growth is zero-filled";
    // A block with a lock held cannot be resized.
    EXPECT_FALSE(globalReAlloc(block.get(), 256)) << "a locked block does not move";
    globalUnlock(block.get());
}

TEST(GlobalMemory, StaleAndForeignHandlesFindNothing)
{
    const GlobalHandle block = globalAlloc(16);
    ASSERT_TRUE(globalFree(block));
    // Handles carry a generation, so a block allocated after a free never matches the freed
    // handle.
    const GlobalHandle reused = globalAlloc(16); // likely the same slot, new generation
    EXPECT_NE(reused, block);

    const PaletteHandle palette = createPalette({{1, 2, 3, 0}});
    // A freed block, a palette, small and all-ones values and an arbitrary pattern are each
    // refused by every memory call.
    for (const RawHandle bogus :
         {block, RawHandle(palette), RawHandle(1), RawHandle(0), ~RawHandle(0), RawHandle(0x01FFFFFF0FFFFFF0ull)}) {
        EXPECT_EQ(globalLock(bogus), nullptr);
        EXPECT_EQ(globalSize(bogus), 0u);
        EXPECT_FALSE(globalUnlock(bogus));
        EXPECT_FALSE(globalFree(bogus));
    }
    EXPECT_EQ(globalSize(reused), 16u);
    EXPECT_FALSE(paletteEntries(reused).has_value()) << "a block is no palette";
    globalFree(reused);
    deletePalette(palette);
    // A zero-size allocation yields a null handle.
    EXPECT_FALSE(globalAlloc(0));
}

TEST(Palette, DefaultAndHalftonePalettes)
{
    const auto defaults = paletteEntries(defaultPalette());
    ASSERT_TRUE(defaults);
    ASSERT_EQ(defaults->size(), 20u);
    EXPECT_EQ(defaults->front(), (PaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(defaults->back(), (PaletteEntry{255, 255, 255, 0}));
    // Deleting the stock palette reports success, yet its 20 entries remain.
    EXPECT_TRUE(deletePalette(defaultPalette()));
    EXPECT_EQ(paletteSize(defaultPalette()), 20u) << "the stock palette survives a delete";

    const PaletteHandle halftone = createHalftonePalette();
    const auto entries = paletteEntries(halftone);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 256u);
    // The first ten halftone entries equal the first ten default colours.
    EXPECT_EQ(std::vector<PaletteEntry>(entries->begin(), entries->begin() + 10),
              std::vector<PaletteEntry>(defaults->begin(), defaults->begin() + 10));
    EXPECT_EQ(entries->back(), (PaletteEntry{255, 255, 255, 0}));
    deletePalette(halftone);
    EXPECT_FALSE(paletteEntries(halftone)) << "a deleted palette is gone";

    const auto sixteen = standardSixteenColours();
    ASSERT_EQ(sixteen.size(), 16u);
    EXPECT_EQ(sixteen.back(), (PaletteEntry{255, 255, 255, 0})) << "the sixteen colours end with white";
}

TEST(Palette, NearestIndexPrefersTheFirstOfEqualDistances)
{
    // Entries 0 and 2 are both black, so an exact match to black must choose index 0.
    const PaletteHandle palette = createPalette({{0, 0, 0, 0}, {200, 0, 0, 0}, {0, 0, 0, 0}, {100, 100, 100, 0}});
    EXPECT_EQ(nearestPaletteIndex(palette, 0x000000), 0u);
    EXPECT_EQ(nearestPaletteIndex(palette, 0xF00000), 1u);
    EXPECT_EQ(nearestPaletteIndex(palette, 0x646464), 3u);
    // rgb(50,50,50) lies 50 levels per channel from both black and index 3, and the lower index
    // wins.
    EXPECT_EQ(nearestPaletteIndex(palette, 0x323232), 0u) << "a tie goes to the lower index";
    deletePalette(palette);
    // A deleted palette gives no index.
    EXPECT_FALSE(nearestPaletteIndex(palette, 0));
}

TEST(Bitmap, SectionsKeepFormatColoursAndPixels)
{
    const DibLayout layout = makeLayout(3, 2, 8);
    const std::vector<std::uint32_t> colours{0x112233, 0x445566};
    const BitmapHandle section = createDibSection(layout, colours);
    Bitmap* bitmap = findBitmap(section);
    ASSERT_NE(bitmap, nullptr);
    // 8 bits per pixel: a row of 3 bytes is padded to 4, so two rows take 8 bytes.
    EXPECT_EQ(bitmap->bits.size(), 8u) << "two rows of three bytes padded to four";
    // The table always holds 256 entries, and those not given are 0.
    ASSERT_EQ(bitmap->colours.size(), 256u);
    EXPECT_EQ(bitmap->colours[1], 0x445566u);
    EXPECT_EQ(bitmap->colours[2], 0u);
    // Only one of the three colours fits from index 255, so the call reports 1.
    EXPECT_EQ(setDibColourTable(section, 255, std::vector<std::uint32_t>{1, 2, 3}), 1u);
    EXPECT_EQ(bitmap->colours[255], 1u);

    ASSERT_TRUE(deleteBitmap(section));
    EXPECT_EQ(findBitmap(section), nullptr);
    EXPECT_FALSE(deleteBitmap(section));
    // A zero-width layout makes no section and returns handle 0.
    EXPECT_EQ(createDibSection(makeLayout(0, 2, 24), {}), 0u);
}
