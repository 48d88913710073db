// Reading and writing BMP files.
#include "imaging/ImagingFixtures.h"

#include "imaging/dib/BmpFile.h"
#include "imaging/dib/CDib.h"
#include "imaging/gdi/PixelRows.h"
#include "imaging/io/ByteSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace imagingtest;
using namespace imvertia;

namespace {

// Five by three pixels in four colours, so that every depth can hold them.
const std::vector<uint32_t> kColours{rgb(0, 0, 0), rgb(248, 0, 0), rgb(0, 248, 8), rgb(16, 32, 248)};
// The picture cycles through the four colours by (x + 2y) mod 4, so pixel (1,1) gets index 3,
// rgb(16, 32, 248), and each row is shifted two colours from the one above.
const Picture kPicture = [](int x, int y) { return kColours[size_t(x + 2 * y) % 4]; };

// One table-driven reader case; name becomes the test name, and accepted says whether readBmp must
// return a DIB.
struct ReaderCase {
    const char* name;
    BmpShape shape;
    bool accepted;
    // patch edits the finished bytes, for values that makeBmp cannot produce, such as a claimed
    // height that no pixel data matches.
    std::function<void(Bytes&)> patch = {}; // changes the file after it was made
};

void setHeight(Bytes& file, int32_t height)
{
    // The info header's height field sits at file offset 22, which is 14 + 8.
    std::memcpy(file.data() + 22, &height, 4);
}

// Colours missing from a small table were written as index 0 (black).
uint32_t expectedPixel(const BmpShape& shape, int x, int y)
{
    const uint32_t colour = kPicture(x, y);
    // This mirrors makeBmp's index-0 rule. With withColours(1) the table is black and rgb(248, 0,
    // 0), so the other two colours are expected as black.
    if (shape.bitCount <= 8 && std::find(shape.colours.begin(), shape.colours.end(), colour) == shape.colours.end())
        return 0;
    return colour;
}

BmpShape spec24()
{
    // A 5×3 top-to-bottom 24-bit file with no table; at 16 bytes a row, its pixels are 48 bytes.
    return BmpShape{.width = 5, .height = 3, .bitCount = 24};
}

BmpShape withColours(uint16_t bits)
{
    BmpShape s{.width = 5, .height = 3, .bitCount = bits};
    s.colours = kColours;
    // Cutting or padding to 2^bits keeps the first colours, 2 of them at 1 bit, and zero-fills the
    // rest at 4 and 8 bits.
    s.colours.resize(std::size_t(1) << bits, 0); // the full table the header implies
    return s;
}

template <class F>
BmpShape changed(BmpShape s, F change)
{
    // The shape is taken by value, so each case changes its own copy of a base shape.
    change(s);
    return s;
}

std::vector<ReaderCase> readerCases()
{
    // Cases up to trailingBytes must be accepted with the exact picture. That includes a pixel
    // offset of zero, an offset past the end, and an image size of 1, so the reader has to place
    // the pixels without relying on those fields. All cases after trailingBytes must be refused.
    return {
        {"plain24", spec24(), true},
        {"bits1", withColours(1), true},
        {"bits4", withColours(4), true},
        {"bits8", withColours(8), true},
        {"bits8FewerColours",
         changed(withColours(8),
                 [](BmpShape& s) {
                     s.clrUsed = 4;
                     // With clrUsed = 4, the table is only the four real colours: 16 bytes instead
                     // of 1024.
                     s.colours.resize(4);
                 }),
         true},
        {"bits16", changed(spec24(), [](BmpShape& s) { s.bitCount = 16; }), true},
        {"bits16BitFields565",
         changed(spec24(),
                 [](BmpShape& s) {
                     s.bitCount = 16;
                     s.compression = 3;
                     // A 5-6-5 layout, so green keeps six bits.
                     s.masks = {0xF800, 0x07E0, 0x001F};
                 }),
         true},
        {"bits32", changed(spec24(), [](BmpShape& s) { s.bitCount = 32; }), true},
        {"bits32BitFieldsSwapped",
         changed(spec24(),
                 [](BmpShape& s) {
                     s.bitCount = 32;
                     s.compression = 3;
                     // Red and blue masks are swapped, so pack puts red into the low byte, where
                     // plain 32 bits holds blue.
                     s.masks = {0x0000FF, 0x00FF00, 0xFF0000};
                 }),
         true},
        {"topDown24", changed(spec24(), [](BmpShape& s) { s.height = -3; }), true},
        {"topDown4", changed(withColours(4), [](BmpShape& s) { s.height = -3; }), true},
        {"pixelOffsetAfterGap", changed(withColours(8), [](BmpShape& s) { s.gap = 10; }), true},
        {"pixelOffsetZero", changed(spec24(), [](BmpShape& s) { s.offBits = 0; }), true},
        {"pixelOffsetPastEnd", changed(spec24(), [](BmpShape& s) { s.offBits = 100000; }), true},
        {"imageSizeLiesSmall", changed(spec24(), [](BmpShape& s) { s.sizeImage = 1; }), true},
        {"trailingBytes", changed(spec24(), [](BmpShape& s) { s.pixelBytesDelta = 7; }), true},

        {"coreHeader", changed(spec24(), [](BmpShape& s) { s.headerSize = 12; }), false},
        {"header108", changed(spec24(), [](BmpShape& s) { s.headerSize = 108; }), false},
        {"header124", changed(spec24(), [](BmpShape& s) { s.headerSize = 124; }), false},
        {"header64", changed(spec24(), [](BmpShape& s) { s.headerSize = 64; }), false},
        {"planes2", changed(spec24(), [](BmpShape& s) { s.planes = 2; }), false},
        {"bits0", changed(spec24(), [](BmpShape& s) { s.bitCount = 0; }), false},
        {"bits2", changed(withColours(8), [](BmpShape& s) { s.bitCount = 2; }), false},
        {"bits48", changed(spec24(), [](BmpShape& s) { s.bitCount = 48; }), false},
        {"rle8", changed(withColours(8), [](BmpShape& s) { s.compression = 1; }), false},
        {"rle4", changed(withColours(4), [](BmpShape& s) { s.compression = 2; }), false},
        {"embeddedJpeg", changed(spec24(), [](BmpShape& s) { s.compression = 4; }), false},
        {"bitFieldsOn24",
         changed(spec24(),
                 [](BmpShape& s) {
                     s.compression = 3;
                     // Bit fields are accepted only at 16 and 32 bits; at 24 bits they must be
                     // refused.
                     s.masks = {0xFF0000, 0xFF00, 0xFF};
                 }),
         false},
        {"bitFieldsZeroMask",
         changed(spec24(),
                 [](BmpShape& s) {
                     s.bitCount = 32;
                     s.compression = 3;
                     s.masks = {0xFF0000, 0, 0xFF};
                 }),
         false},
        {"bitFieldsOverlap",
         changed(spec24(),
                 [](BmpShape& s) {
                     s.bitCount = 16;
                     s.compression = 3;
                     // 0xFC00 and 0x07E0 share bit 10, so the red and green fields overlap.
                     s.masks = {0xFC00, 0x07E0, 0x001F};
                 }),
         false},
        {"bitFieldsPastDepth",
         changed(spec24(),
                 [](BmpShape& s) {
                     s.bitCount = 16;
                     s.compression = 3;
                     // 0xF0000 lies above bit 15 and cannot fit in a 16-bit pixel.
                     s.masks = {0xF0000, 0x07E0, 0x001F};
                 }),
         false},
        {"coloursAbove2PowBits", changed(withColours(4), [](BmpShape& s) { s.clrUsed = 17; }), false},
        {"coloursAbove256", changed(withColours(8), [](BmpShape& s) { s.clrUsed = 300; }), false},
        {"shortPixelsByOne", changed(spec24(), [](BmpShape& s) { s.pixelBytesDelta = -1; }), false},
        {"noPixels", changed(spec24(), [](BmpShape& s) { s.pixelBytesDelta = -48; }), false},
        {"widthZero", changed(spec24(), [](BmpShape& s) { s.width = 0; }), false},
        {"heightZero", changed(spec24(), [](BmpShape& s) { s.height = 0; }), false},
        {"widthNegative", changed(spec24(), [](BmpShape& s) { s.width = -5; }), false},
        {"hugeClaimedHeight", spec24(), false, [](Bytes& f) { setHeight(f, 1000000); }},
        {"heightBeyondCap", spec24(), false, [](Bytes& f) { setHeight(f, (1 << 20) + 1); }},
        {"heightMostNegative", spec24(), false, [](Bytes& f) { setHeight(f, INT32_MIN); }},
        {"truncatedHeader", spec24(), false, [](Bytes& f) { f.resize(30); }},
        {"fileHeaderOnly", spec24(), false, [](Bytes& f) { f.resize(14); }},
        {"signature", spec24(), false, [](Bytes& f) { f[1] = 'A'; }},
    };
}

class BmpReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(BmpReader, AcceptsOrRefuses)
{
    const ReaderCase& c = GetParam();
    // The bytes are built from the shape first and then patched.
    Bytes file = makeBmp(c.shape, kPicture);
    if (c.patch)
        c.patch(file);
    MemorySource source(file.data(), file.size());
    gdi::UniqueGlobal dib(readBmp(source));
    // ASSERT stops a wrong answer here, so the pixel checks run only on images the case expects to
    // be accepted.
    ASSERT_EQ(bool(dib), c.accepted);
    if (!c.accepted)
        return;

    LockedDib locked(dib.get());
    ASSERT_TRUE(locked.valid());
    const gdi::DibLayout& layout = locked.layout();
    EXPECT_EQ(layout.width, 5);
    EXPECT_EQ(layout.height, 3);
    // Top-down files must be stored bottom row first like the others.
    EXPECT_FALSE(layout.topDown) << "rows are kept bottom row first";
    // sizeImage must hold the real pixel size even when the file claimed 1.
    EXPECT_EQ(gdi::readInfoHeader(locked.data()).sizeImage, layout.imageBytes);
    std::vector<uint32_t> row(5);
    for (int y = 0; y < 3; ++y) {
        // Row 2 - y of the bottom-first storage is picture row y.
        gdi::expandRow(locked.view(), 2 - y, row.data());
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(row[size_t(x)], expectedPixel(c.shape, x, y)) << "pixel " << x << "," << y;
    }
}

// Test names come from the case names.
INSTANTIATE_TEST_SUITE_P(Table, BmpReader, ::testing::ValuesIn(readerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Pixels start after the 40-byte header and the table the header implies: 2 × 4 bytes at 1 bit,
// 256 × 4 at 8 bits, 4 × 4 when clrUsed is 4, none at 24 or 32 bits, and 12 bytes of masks with
// bit fields, which gives 52.
TEST(BmpReader, ColourTablesAsTheHeaderImplies)
{
    const struct {
        BmpShape shape;
        uint32_t colourCount;
        uint64_t bitsOffset;
    } cases[] = {
        {withColours(1), 2, 40 + 8},
        {withColours(8), 256, 40 + 1024},
        {changed(withColours(8),
                 [](BmpShape& s) {
                     s.clrUsed = 4;
                     s.colours.resize(4);
                 }),
         4, 40 + 16},
        {spec24(), 0, 40},
        {changed(spec24(), [](BmpShape& s) { s.bitCount = 32; }), 0, 40},
        {changed(spec24(),
                 [](BmpShape& s) {
                     s.bitCount = 32;
                     s.compression = 3;
                     s.masks = {0xFF0000, 0xFF00, 0xFF};
                 }),
         0, 52},
    };
    for (const auto& c : cases) {
        const BmpShape& shape = c.shape;
        const Bytes file = makeBmp(shape, kPicture);
        MemorySource source(file.data(), file.size());
        gdi::UniqueGlobal dib(readBmp(source));
        LockedDib locked(dib.get());
        ASSERT_TRUE(locked.valid()) << shape.bitCount;
        EXPECT_EQ(locked.layout().colourCount, c.colourCount) << shape.bitCount;
        EXPECT_EQ(locked.layout().bitsOffset(), c.bitsOffset) << shape.bitCount;
        // clrUsed must equal the table size at 8 bits and fewer, and 0 above.
        EXPECT_EQ(gdi::readInfoHeader(locked.data()).clrUsed, shape.bitCount <= 8 ? c.colourCount : 0u);
    }
}

TEST(BmpWriter, WritesHeaderTableAndPaddedRows)
{
    TempDir dir;
    CDib image;
    const Bytes input = makeBmp(changed(spec24(),
                                        [](BmpShape& s) {
                                            s.width = 3;
                                            // The input is top-down, so the test also checks that
                                            // the writer emits a positive, bottom-up height.
                                            s.height = -2;
                                        }),
                                kPicture);
    MemorySource source(input.data(), input.size());
    ASSERT_EQ(image.ReadBmp(source), 1);

    std::FILE* file = std::fopen(dir.file("out.bmp").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(image.WriteBmp(file), 1);
    std::fclose(file);

    const Bytes written = readFile(dir.file("out.bmp"));
    // Three 24-bit pixels are 9 bytes, padded to 12 per row, so 14 + 40 + 24 = 78.
    ASSERT_EQ(written.size(), 78u) << "14 + 40 + 2 rows of 12 bytes";
    EXPECT_EQ(written[10], 54) << "pixel offset";
    EXPECT_EQ(written[2], 78) << "file size";
    const auto parsed = parseBmp(written);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->height, 2) << "written bottom-up";
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(parsed->pixels[size_t(y * 3 + x)], kPicture(x, y));
}

TEST(BmpReader, RefusalKeepsThePreviousImage)
{
    CDib image;
    const Bytes good = makeBmp(spec24(), kPicture);
    MemorySource goodSource(good.data(), good.size());
    ASSERT_EQ(image.ReadBmp(goodSource), 1);
    // The handle is kept to show that a refused read replaces nothing.
    const GlobalHandle before = image.GetHandle();

    Bytes bad = good;
    // One byte short of the pixel data, which the table case shortPixelsByOne shows is refused.
    bad.resize(bad.size() - 1);
    MemorySource badSource(bad.data(), bad.size());
    EXPECT_EQ(image.ReadBmp(badSource), 0);
    EXPECT_EQ(image.GetHandle(), before);
    EXPECT_EQ(image.GetWidth(), 5);
}

} // namespace
