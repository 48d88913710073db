// Bit-count changes, the octree quantizer and the 3-3-2 dither.
#include "imaging/ImagingFixtures.h"

#include "imaging/dib/CDib.h"
#include "imaging/dib/DibConvert.h"
#include "imaging/dib/Dither332.h"
#include "imaging/dib/Octree.h"
#include "imaging/gdi/Display.h"
#include "imaging/gdi/PixelRows.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace imagingtest;
using namespace imvertia;

namespace {

// A 24-bit packed DIB of the picture (y counted from the top).
GlobalHandle makeDib24(int width, int height, const Picture& picture)
{
    // Picture row y goes into memory row height-1-y. The colour's low three bytes are stored least
    // significant first, the order expandRow reads back in pixelsOf.
    const GlobalHandle dib = createPackedDib(gdi::makeLayout(width, height, 24), {});
    LockedDib locked(dib);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = locked.bits() + uint64_t(height - 1 - y) * locked.layout().rowBytes;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = picture(x, y);
            row[3 * x] = uint8_t(c);
            row[3 * x + 1] = uint8_t(c >> 8);
            row[3 * x + 2] = uint8_t(c >> 16);
        }
    }
    return dib;
}

// Colours of every pixel, top row first.
std::vector<uint32_t> pixelsOf(GlobalHandle dib)
{
    LockedDib locked(dib);
    // One row buffer is reused for every row.
    std::vector<uint32_t> all, row(size_t(locked.layout().width));
    // Memory row height-1 is the top of the picture, so walking down from it yields the top row
    // first.
    for (int y = locked.layout().height - 1; y >= 0; --y) {
        gdi::expandRow(locked.view(), y, row.data());
        all.insert(all.end(), row.begin(), row.end());
    }
    return all;
}

// These colours fall into five different children of the octree root: red 4, green 2, blue 1,
// white 7 and black 0.
const std::vector<uint32_t> kFivePure{rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 255), rgb(0, 0, 0)};

TEST(Octree, FivePureColoursGiveExactEntriesInTreeOrder)
{
    gdi::UniqueGlobal dib(makeDib24(5, 2, [](int x, int) { return kFivePure[size_t(x)]; }));
    LockedDib locked(dib.get());
    // At most 236 colours and a tree depth of 8.
    const auto colours = octreeColours(locked.view(), 236, 8);
    ASSERT_TRUE(colours);
    // Depth-first by child index 4·red + 2·green + blue of the top bits.
    const std::vector<gdi::PaletteEntry> expected{
        {0, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
    // In child order 0, 1, 2, 4, 7 this gives black, blue, green, red, white. The fourth value of
    // each entry is 0.
    EXPECT_EQ(*colours, expected);
}

TEST(Octree, ReductionMergesTheNodeMadeLastUpToTheRoot)
{
    // Pure colours share no node below the root, so four allowed leaves
    // merge every level until the root holds their mean.
    gdi::UniqueGlobal dib(makeDib24(5, 1, [](int x, int) { return kFivePure[size_t(x)]; }));
    LockedDib locked(dib.get());
    const auto colours = octreeColours(locked.view(), 4, 8);
    ASSERT_TRUE(colours);
    // Each channel is the mean over the five colours: (255 + 255) / 5 = 102.
    EXPECT_EQ(*colours, (std::vector<gdi::PaletteEntry>{{102, 102, 102, 0}}));

    // A depth of 9 gives an empty result rather than a palette.
    EXPECT_FALSE(octreeColours(locked.view(), 236, 9)) << "depth above 8";
}

TEST(Octree, NeverHoldsMoreThanTheLimit)
{
    gdi::UniqueGlobal dib(makeDib24(256, 64, photoPicture()));
    LockedDib locked(dib.get());
    const auto colours = octreeColours(locked.view(), 236, 8);
    ASSERT_TRUE(colours);
    EXPECT_LE(colours->size(), 236u);
    // The photo picture has enough colours to fill more than 100 entries but must stay within the
    // limit.
    EXPECT_GT(colours->size(), 100u);
}

TEST(ChangeBitCount, EightBitsKeepFewColoursExactlyAndFillWithBlack)
{
    CDib image;
    // Colour (x + y) mod 5 puts all five pure colours in every row.
    ASSERT_EQ(image.AttachHandle(makeDib24(5, 3, [](int x, int y) { return kFivePure[size_t(x + y) % 5]; })), 1);
    const std::vector<uint32_t> before = pixelsOf(image.GetHandle());
    ASSERT_EQ(image.ChangeBitCount(8), 1);
    EXPECT_EQ(image.GetBitCount(), 8);
    EXPECT_EQ(pixelsOf(image.GetHandle()), before);

    LockedDib locked(image.GetHandle());
    const DibView view = locked.view();
    const auto& table = view.colours();
    // The table has 256 slots. The five colours come first in octree order, and every unused slot
    // is black.
    ASSERT_EQ(locked.layout().colourCount, 256u);
    EXPECT_EQ(
        std::vector<uint32_t>(table.begin(), table.begin() + 5),
        (std::vector<uint32_t>{rgb(0, 0, 0), rgb(0, 0, 255), rgb(0, 255, 0), rgb(255, 0, 0), rgb(255, 255, 255)}));
    EXPECT_TRUE(std::all_of(table.begin() + 5, table.end(), [](uint32_t c) { return c == 0; }));
    EXPECT_NE(image.GetPalette(), 0u) << "the palette is rebuilt from the new table";
}

TEST(ChangeBitCount, FourBitsUseTheStandardSixteenColours)
{
    CDib image;
    ASSERT_EQ(image.AttachHandle(makeDib24(
                  3, 1,
                  [](int x, int) {
                      // (250, 10, 5) is expected to become the standard (255, 0, 0) and (10, 20,
                      // 120) to become (0, 0, 128).
                      return std::vector<uint32_t>{rgb(255, 255, 255), rgb(250, 10, 5), rgb(10, 20, 120)}[size_t(x)];
                  })),
              1);
    ASSERT_EQ(image.ChangeBitCount(4), 1);
    LockedDib locked(image.GetHandle());
    std::vector<uint32_t> sixteen;
    for (const auto& e : gdi::standardSixteenColours())
        sixteen.push_back(gdi::entryColour(e));
    EXPECT_EQ(locked.view().colours(), sixteen);
    EXPECT_EQ(pixelsOf(image.GetHandle()), (std::vector<uint32_t>{rgb(255, 255, 255), rgb(255, 0, 0), rgb(0, 0, 128)}))
        << "white stays white";
}

TEST(ChangeBitCount, OneBitIsBlackAndWhite)
{
    CDib image;
    // (50, 60, 70) is expected to become black and (200, 190, 210) white.
    ASSERT_EQ(
        image.AttachHandle(makeDib24(9, 2, [](int x, int) { return x < 4 ? rgb(50, 60, 70) : rgb(200, 190, 210); })),
        1);
    ASSERT_EQ(image.ChangeBitCount(1), 1);
    const auto pixels = pixelsOf(image.GetHandle());
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(pixels[size_t(x)], x < 4 ? 0u : rgb(255, 255, 255)) << x;
}

TEST(ChangeBitCount, SameCountKeepsTheBlockAndDeeperCountsRoundTrip)
{
    CDib image;
    ASSERT_EQ(image.AttachHandle(makeDib24(7, 3, fewColourPicture())), 1);
    const GlobalHandle before = image.GetHandle();
    // Asking for the current count keeps the very same handle, not a copy.
    EXPECT_EQ(image.ChangeBitCount(24), 1);
    EXPECT_EQ(image.GetHandle(), before);

    const std::vector<uint32_t> original = pixelsOf(before);
    // fewColourPicture has few enough colours to pass through 8 bits unchanged, so every step must
    // keep the original pixels.
    for (int bits : {32, 24, 8, 24}) {
        ASSERT_EQ(image.ChangeBitCount(bits), 1) << bits;
        EXPECT_EQ(pixelsOf(image.GetHandle()), original) << bits;
    }
    // A refused count leaves the image and its bit count as they were.
    EXPECT_EQ(image.ChangeBitCount(2), 0) << "no such bit count";
    EXPECT_EQ(image.GetBitCount(), 24);
}

TEST(Dither332, GreyPixelErrorsGoRightAndDown)
{
    // Two grey pixels of three bytes each, blue first. The row below receives part of each pixel's
    // error.
    uint8_t current[6] = {128, 128, 128, 128, 128, 128};
    uint8_t next[6] = {128, 128, 128, 128, 128, 128};
    DitherRow332(2, current, next);
    EXPECT_EQ(current[0], 145) << "128 & E0 + (128 >> 3 & FC) + blue level 1";
    // Below the first pixel: -5, -5, +10 (blue first).
    EXPECT_EQ(next[0], 138);
    EXPECT_EQ(next[1], 123);
    EXPECT_EQ(next[2], 123);
    // The second pixel got -10, -10, +20: blue 148, green 118, red 118.
    EXPECT_EQ(current[1], 110);
    EXPECT_EQ(gdi::redOf(table332()[145]), 146u);
    EXPECT_EQ(gdi::blueOf(table332()[145]), 85u);
}

TEST(Dither332, TwoByTwoGreyImage)
{
    gdi::UniqueGlobal source(makeDib24(2, 2, [](int, int) { return rgb(128, 128, 128); }));
    gdi::UniqueGlobal dithered(DitherDib332(source.get()));
    LockedDib locked(dithered.get());
    ASSERT_TRUE(locked.valid());
    EXPECT_EQ(locked.layout().bitCount, 8);
    EXPECT_EQ(gdi::readInfoHeader(locked.data()).clrUsed, 256u);
    EXPECT_EQ(locked.view().colours()[145], rgb(146, 146, 85));
    // Rows in memory order (bottom first), each padded to four bytes.
    const uint8_t* bits = locked.bits();
    // The first row in memory matches the one-row trace above, so the dither starts with the row
    // stored first. The next row starts at offset 4 because 2-byte rows are padded.
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 2), (std::vector<uint8_t>{145, 110}));
    EXPECT_EQ(std::vector<uint8_t>(bits + 4, bits + 6), (std::vector<uint8_t>{110, 145}));
}

TEST(Dither332, ImagesOfEightBitsOrFewerAreCopied)
{
    CDib image;
    ASSERT_EQ(image.AttachHandle(makeDib24(5, 3, fewColourPicture())), 1);
    ASSERT_EQ(image.ChangeBitCount(8), 1);
    gdi::UniqueGlobal copy(DitherDib332(image.GetHandle()));
    ASSERT_TRUE(copy);
    // The result is a new block with the same bytes.
    EXPECT_NE(copy.get(), image.GetHandle());
    gdi::GlobalLock a(copy.get()), b(image.GetHandle());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0);

    EXPECT_EQ(DitherDib332(0), 0u);
    EXPECT_EQ(DitherBits332(nullptr, 2, 2), 0u);
}

TEST(Dither332, DeepImagesOfOtherDepthsAreDitheredAsTwentyFourBits)
{
    gdi::UniqueGlobal source(makeDib24(6, 4, photoPicture()));
    // The same picture at 32 bits must dither to exactly the bytes the 24-bit source gives.
    gdi::UniqueGlobal deep(DibConvertBitCount(source.get(), 32, 0));
    gdi::UniqueGlobal fromDeep(DitherDib332(deep.get()));
    gdi::UniqueGlobal from24(DitherDib332(source.get()));
    gdi::GlobalLock a(fromDeep.get()), b(from24.get());
    ASSERT_TRUE(a);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0);
}

TEST(Dither332, PaletteDisplayGetsAnIdentityPalette)
{
    const gdi::DisplayCaps trueColour = gdi::displayCaps();
    EXPECT_EQ(MakeIdentityPalette(gdi::defaultPalette()), 0u) << "no system palette on a true-colour display";

    // A simulated 8-bit palette display with 20 static colours. The caps are restored at the end
    // of the test.
    gdi::setDisplayCaps({.bitsPerPixel = 8, .paletteDevice = true, .numColors = 20, .sizePalette = 256});
    const PaletteHandle palette = Create332Palette();
    const auto entries = gdi::paletteEntries(palette);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 256u);
    const auto statics = gdi::defaultPaletteEntries();
    EXPECT_EQ((*entries)[0], statics[0]);
    EXPECT_EQ((*entries)[255], statics[19]);
    // Static entries sit at both ends, and slots 10 through 245 hold the 3-3-2 colours flagged
    // no-collapse.
    EXPECT_EQ((*entries)[10], (gdi::PaletteEntry{0, 0, 0, gdi::kPaletteNoCollapse})) << "the 3-3-2 colours follow";
    EXPECT_EQ((*entries)[245].flags, gdi::kPaletteNoCollapse);

    // The dithered image is renumbered to the identity palette, its colours kept.
    gdi::UniqueGlobal source(makeDib24(2, 2, [](int, int) { return rgb(128, 128, 128); }));
    gdi::UniqueGlobal dithered(DitherDib332(source.get()));
    EXPECT_EQ(pixelsOf(dithered.get()),
              (std::vector<uint32_t>{rgb(109, 109, 170), rgb(146, 146, 85), rgb(146, 146, 85), rgb(109, 109, 170)}));
    gdi::deletePalette(palette);
    gdi::setDisplayCaps(trueColour);
}

TEST(DibChangeFormat, EightBitsThroughTheDefaultPalette)
{
    gdi::UniqueGlobal source(makeDib24(3, 1, [](int x, int) {
        return std::vector<uint32_t>{rgb(255, 0, 0), rgb(250, 250, 235), rgb(1, 1, 1)}[size_t(x)];
    }));
    gdi::UniqueGlobal changed(DibChangeFormat(source.get(), 8, gdi::CompressionRgb));
    ASSERT_TRUE(changed);
    EXPECT_EQ(DibHandleBitCount(changed.get()), 8);
    // The nearest default-palette colours: red stays red, (250, 250, 235) becomes (255, 251, 240)
    // and (1, 1, 1) becomes black.
    EXPECT_EQ(pixelsOf(changed.get()), (std::vector<uint32_t>{rgb(255, 0, 0), rgb(255, 251, 240), rgb(0, 0, 0)}));
    EXPECT_EQ(DibChangeFormat(source.get(), 8, gdi::CompressionRle8), 0u) << "run-length encoding is not made";
}

} // namespace
