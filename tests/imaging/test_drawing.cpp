// Drawing packed DIBs, bitmaps and JPEG files on device contexts, and the
// blit engine behind them.
#include "imaging/DrawingFixtures.h"

#include "imaging/dib/Dither332.h"
#include "imaging/dib/Paint.h"
#include "imaging/gdi/Blit.h"
#include "platform/imvertia/imvertia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

using namespace imvertia;
using namespace imagingtest;

namespace {

// Fill colour of every fresh surface: a pixel that still holds it was never drawn.
constexpr std::uint32_t kMarker = 0x123456;

// Every pixel of a small picture has its own colour.
std::uint32_t distinct(int x, int y)
{
    // Red grows with x and green with y, so every pixel differs; the channels stay below 256 for
    // pictures of up to 7 columns and 4 rows, e.g. (1,2) gives rgb(50, 140, 19).
    return rgb(unsigned(40 * x + 10), unsigned(60 * y + 20), unsigned(5 * x + 7 * y));
}

// The exported entry points take their own opaque handle types, so the test passes the internal DC
// handle reinterpreted as that type.
ImvDC exportedDc(DcHandle dc)
{
    return reinterpret_cast<ImvDC>(dc);
}
// Same conversion for a packed-DIB memory block handed to PaintDIB.
ImvGlobal exportedDib(gdi::GlobalHandle block)
{
    return reinterpret_cast<ImvGlobal>(block);
}

// The area (x, y, w, h) of a surface's pixels, top row first.
std::vector<std::uint32_t> area(const Surface& surface, int x, int y, int w, int h)
{
    // Reads the pixels in the same top-row-first order that pictureOf builds, so the two vectors
    // compare directly.
    return gdi::readSurface(surface.dc(), gdi::rectOf(x, y, w, h));
}

} // namespace

// PaintDIB reports the number of scan lines it drew, so a 4×3 image gives 3, and IMV_BLACKNESS
// still copies the picture. The marker pixels checked at (1,1) and (6,4) sit just outside the
// destination and show nothing spilled past it.
TEST(PaintDib, DrawsTopDownSourceRectanglesInPlace)
{
    const auto image = makeImage(4, 3, 24, distinct);
    Surface surface(10, 8, 32, kMarker);
    // Rectangles read as left, top, right, bottom: {2, 1, 6, 4} is a 4×3 box at (2,1), the size of
    // the source, so nothing is stretched.
    const ImvRect whole{0, 0, 4, 3}, at{2, 1, 6, 4};
    EXPECT_EQ(PaintDIB(exportedDc(surface.dc()), &at, exportedDib(image->GetHandle()), &whole, nullptr, IMV_BLACKNESS),
              3)
        << "the scan lines drawn; the raster operation is not used";
    EXPECT_EQ(area(surface, 2, 1, 4, 3), pictureOf(4, 3, distinct)) << "row 0 of the image is the top row";
    EXPECT_EQ(surface.at(1, 1), kMarker);
    EXPECT_EQ(surface.at(6, 4), kMarker);

    // A part: image rows 1 and 2, columns 1 to 3.
    const ImvRect part{1, 1, 4, 3}, to{0, 5, 3, 7};
    // The source part {1,1,4,3} covers columns 1 to 3 and rows 1 to 2, a 3×2 box that lands at
    // (0,5); two scan lines are reported.
    EXPECT_EQ(PaintDIB(exportedDc(surface.dc()), &to, exportedDib(image->GetHandle()), &part, nullptr, IMV_SRCCOPY), 2);
    EXPECT_EQ(area(surface, 0, 5, 3, 2), pictureOf(3, 2, [](int x, int y) { return distinct(x + 1, y + 1); }));

    // A null DIB, a null DC and a null destination rectangle each make PaintDIB draw nothing and
    // return 0.
    EXPECT_EQ(PaintDIB(exportedDc(surface.dc()), &at, nullptr, &whole, nullptr, IMV_SRCCOPY), 0);
    EXPECT_EQ(PaintDIB(nullptr, &at, exportedDib(image->GetHandle()), &whole, nullptr, IMV_SRCCOPY), 0);
    EXPECT_EQ(
        PaintDIB(exportedDc(surface.dc()), nullptr, exportedDib(image->GetHandle()), &whole, nullptr, IMV_SRCCOPY), 0);
}

// On a 32-bit surface a 24-bit image is copied exactly; on an 8-bit surface PaintDIB takes the
// same path as DitherDisplayDIB, and each pixel must come from the 3-3-2 table or the static
// colours.
TEST(PaintDib, DeepImagesAreDitheredOnAPaletteDisplayOnly)
{
    const auto image = makeImage(16, 12, 24, photoPicture());
    const ImvRect whole{0, 0, 16, 12};

    Surface trueColour(16, 12, 32);
    EXPECT_EQ(
        PaintDIB(exportedDc(trueColour.dc()), &whole, exportedDib(image->GetHandle()), &whole, nullptr, IMV_SRCCOPY),
        12);
    EXPECT_EQ(trueColour.pixels(), pictureOf(16, 12, photoPicture())) << "the DIB's own colours";

    Surface viaPaint(16, 12, 8), viaDither(16, 12, 8);
    EXPECT_EQ(
        PaintDIB(exportedDc(viaPaint.dc()), &whole, exportedDib(image->GetHandle()), &whole, nullptr, IMV_SRCCOPY), 12);
    EXPECT_EQ(
        DitherDisplayDIB(exportedDc(viaDither.dc()), &whole, exportedDib(image->GetHandle()), &whole, IMV_SRCCOPY), 12);
    EXPECT_EQ(viaPaint.pixels(), viaDither.pixels());
    const auto& table = table332();
    // The colours an 8-bit result may hold: the 3-3-2 table plus the static colours.
    std::set<std::uint32_t> allowed(table.begin(), table.end());
    for (std::uint32_t colour : gdi::staticColours())
        allowed.insert(colour);
    for (std::uint32_t pixel : viaPaint.pixels())
        ASSERT_TRUE(allowed.count(pixel)) << std::hex << pixel << " is no 3-3-2 or static colour";

    // CDib's own drawing takes the same way.
    Surface viaDraw(16, 12, 8);
    // NeedsDither is 1 only for the 8-bit context, so Draw chooses dithering there and copies
    // straight on true colour.
    EXPECT_EQ(image->NeedsDither(viaDraw.dc()), 1);
    EXPECT_EQ(image->NeedsDither(trueColour.dc()), 0);
    // Draw reports the 12 scan lines of the dithered path and matches DitherDisplayDIB pixel for
    // pixel.
    EXPECT_EQ(image->Draw(viaDraw.dc(), 0, 0, gdi::SRCCOPY), 12);
    EXPECT_EQ(viaDraw.pixels(), viaDither.pixels());
}

TEST(PaintDib, AnEightBitImageKeepsItsColoursThroughItsRealizedPalette)
{
    const auto image = makeImage(8, 8, 8, fewColourPicture());
    // An 8-bit image needs no dithering even on an 8-bit context, because its palette is realized
    // instead.
    EXPECT_EQ(image->NeedsDither(Surface(1, 1, 8).dc()), 0);
    Surface palette(8, 8, 8);
    // This path reports 1, unlike the 12 scan lines the dithered path returns.
    ASSERT_EQ(image->Draw(palette.dc(), 0, 0, gdi::SRCCOPY), 1);
    EXPECT_EQ(palette.pixels(), pictureOf(8, 8, fewColourPicture()));
}

TEST(Blit, RasterOperations)
{
    const auto image = makeImage(4, 3, 24, distinct);
    const std::vector<std::uint32_t> source = pictureOf(4, 3, distinct);
    const ImvRect rect{0, 0, 4, 3};
    Surface surface(4, 3, 32, kMarker);
    // Blits the whole 4×3 section onto the whole surface, so only the raster operation changes
    // between cases.
    const auto paint = [&](std::uint32_t rop) {
        return PaintBitmap(exportedDc(surface.dc()), &rect, reinterpret_cast<ImvBitmap>(image->Section()), &rect,
                           nullptr, rop);
    };

    // The expected pixel worked out from source s and destination d; results are masked to 24 bits
    // because pixels carry only RGB.
    struct Case {
        std::uint32_t rop;
        std::uint32_t (*expected)(std::uint32_t s, std::uint32_t d);
    };
    const Case cases[] = {
        {gdi::SRCCOPY, [](std::uint32_t s, std::uint32_t) { return s; }},
        {gdi::NOTSRCCOPY, [](std::uint32_t s, std::uint32_t) { return ~s & 0xFFFFFF; }},
        {gdi::SRCINVERT, [](std::uint32_t s, std::uint32_t d) { return s ^ d; }},
        {gdi::SRCAND, [](std::uint32_t s, std::uint32_t d) { return s & d; }},
        {gdi::SRCPAINT, [](std::uint32_t s, std::uint32_t d) { return s | d; }},
        {gdi::SRCERASE, [](std::uint32_t s, std::uint32_t d) { return s & ~d & 0xFFFFFF; }},
        {gdi::MERGEPAINT, [](std::uint32_t s, std::uint32_t d) { return (~s | d) & 0xFFFFFF; }},
        {gdi::DSTINVERT, [](std::uint32_t, std::uint32_t d) { return ~d & 0xFFFFFF; }},
        {gdi::BLACKNESS, [](std::uint32_t, std::uint32_t) { return 0u; }},
        {gdi::WHITENESS, [](std::uint32_t, std::uint32_t) { return 0xFFFFFFu; }},
        {0x00C000CA /* MERGECOPY: brush and source; the brush is white */,
         [](std::uint32_t s, std::uint32_t) { return s; }},
        {0x00B8074A /* PSDPxax: the destination where the source is set, else the brush */,
         [](std::uint32_t s, std::uint32_t d) { return (((0xFFFFFF ^ d) & s) ^ 0xFFFFFF) & 0xFFFFFF; }},
    };
    for (const Case& c : cases) {
        // Refilled before each case so the destination value d is always the marker.
        surface.fill(kMarker);
        ASSERT_NE(paint(c.rop), 0) << std::hex << c.rop;
        const std::vector<std::uint32_t> pixels = surface.pixels();
        // Source and surface have the same size and row order, so index i names the same pixel in
        // both.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i], c.expected(source[i], kMarker)) << std::hex << "rop " << c.rop << " pixel " << i;
    }

    // XOR with the same source twice cancels out, so all 12 pixels return to the marker.
    surface.fill(kMarker);
    paint(gdi::SRCINVERT);
    paint(gdi::SRCINVERT);
    EXPECT_EQ(surface.pixels(), std::vector<std::uint32_t>(12, kMarker)) << "SRCINVERT twice restores the picture";

    // BLACKNESS needs no source context: only the 2×1 box at (1,1) turns black, and (0,1) keeps
    // the marker.
    EXPECT_TRUE(gdi::bitBlt(surface.dc(), 1, 1, 2, 1, 0, 0, 0, gdi::BLACKNESS)) << "no source needed";
    EXPECT_EQ(surface.at(1, 1), 0u);
    EXPECT_EQ(surface.at(0, 1), kMarker);
    // A raster operation that reads the source fails when the source context is null.
    EXPECT_FALSE(gdi::bitBlt(surface.dc(), 0, 0, 1, 1, 0, 0, 0, gdi::SRCCOPY)) << "a source operation without source";
}

TEST(Blit, ClipsToSourceAndDestinationAndStretchesToTheNearestSample)
{
    const auto image = makeImage(4, 3, 24, distinct);
    const Surface target(1, 1);
    // A context reading from the image, made against the 1×1 target's DC; it must be valid before
    // any blit uses it.
    const ImageContext source(*image, target.dc());
    ASSERT_TRUE(source);
    // Destination 6×5; copies of the 4×3 image at assorted offsets: pixels
    // whose source lies outside the image stay as they were.
    struct Case {
        // Destination box (x, y, w, h) and the source origin (sx, sy) that maps to its corner.
        int x, y, w, h, sx, sy;
    };
    // Cases cover a destination off the top left, one past the bottom right, a box larger than the
    // image, a negative source origin, an inner part, and a source origin past the right or above
    // the top edge.
    const Case cases[] = {
        {0, 0, 4, 3, 0, 0},   {-2, -1, 4, 3, 0, 0}, {3, 3, 4, 3, 0, 0}, {0, 0, 6, 5, 0, 0},
        {0, 0, 6, 5, -1, -2}, {1, 1, 3, 3, 2, 1},   {0, 0, 4, 3, 4, 0}, {0, 0, 4, 3, 0, -3},
    };
    for (const Case& c : cases) {
        Surface surface(6, 5, 32, kMarker);
        ASSERT_TRUE(gdi::bitBlt(surface.dc(), c.x, c.y, c.w, c.h, source.dc(), c.sx, c.sy, gdi::SRCCOPY));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                // Maps a destination pixel back into the image one to one; for case {1,1,3,3,2,1},
                // pixel (1,1) reads image (2,1), while (3,3) reads (4,3), which lies outside, so
                // it keeps the marker.
                const int ix = x - c.x + c.sx, iy = y - c.y + c.sy;
                const bool inBlit = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                const bool inImage = ix >= 0 && ix < 4 && iy >= 0 && iy < 3;
                // A pixel changes only when it lies both inside the blit box and over a real image
                // pixel.
                ASSERT_EQ(surface.at(x, y), inBlit && inImage ? distinct(ix, iy) : kMarker)
                    << "case " << c.x << "," << c.y << "," << c.w << "," << c.h << "," << c.sx << "," << c.sy << " at "
                    << x << "," << y;
            }
    }

    // Twice the size: every source pixel becomes a 2×2 block.
    Surface big(8, 6, 32, kMarker);
    // From 4×3 to 8×6 each destination pixel samples column x/2 and row y/2.
    ASSERT_TRUE(gdi::stretchBlt(big.dc(), 0, 0, 8, 6, source.dc(), 0, 0, 4, 3, gdi::SRCCOPY));
    EXPECT_EQ(big.pixels(), pictureOf(8, 6, [](int x, int y) { return distinct(x / 2, y / 2); }));
    // Halved: the nearest of each pair of columns (the second).
    Surface small(2, 3, 32, kMarker);
    ASSERT_TRUE(gdi::stretchBlt(small.dc(), 0, 0, 2, 3, source.dc(), 0, 0, 4, 3, gdi::SRCCOPY));
    // Destination column 0 samples image column 1 and column 1 samples column 3.
    EXPECT_EQ(small.pixels(), pictureOf(2, 3, [](int x, int y) { return distinct(2 * x + 1, y); }));
    // A negative destination width, which would mirror, makes stretchBlt fail.
    EXPECT_FALSE(gdi::stretchBlt(small.dc(), 2, 0, -2, 3, source.dc(), 0, 0, 4, 3, gdi::SRCCOPY))
        << "mirror images are not drawn";
    // A zero width succeeds with nothing drawn.
    EXPECT_TRUE(gdi::bitBlt(small.dc(), 0, 0, 0, 3, source.dc(), 0, 0, gdi::SRCCOPY)) << "nothing to draw";

    // PaintBitmap stretches when the rectangles differ in size.
    const ImvRect to{0, 0, 8, 6}, from{0, 0, 4, 3};
    big.fill(kMarker);
    // With an 8×6 destination and a 4×3 source PaintBitmap stretches, and it reports 1 rather than
    // a count of scan lines.
    EXPECT_EQ(PaintBitmap(exportedDc(big.dc()), &to, reinterpret_cast<ImvBitmap>(image->Section()), &from, nullptr,
                          IMV_SRCCOPY),
              1);
    EXPECT_EQ(big.pixels(), pictureOf(8, 6, [](int x, int y) { return distinct(x / 2, y / 2); }));
}

TEST(CDibDrawing, DrawPartAndDrawStretchedPlaceTheirRectangles)
{
    const auto image = makeImage(4, 3, 24, distinct);
    Surface surface(8, 8, 32, kMarker);
    // Arguments are destination x, y, w, h and then the source corner: the 2×2 from image (1,1)
    // goes to (5,6).
    EXPECT_EQ(image->DrawPart(surface.dc(), 5, 6, 2, 2, 1, 1, gdi::SRCCOPY), 1);
    EXPECT_EQ(area(surface, 5, 6, 2, 2), pictureOf(2, 2, [](int x, int y) { return distinct(x + 1, y + 1); }));
    // A 2×1 source at (2,0) stretched to 4×2: each source column covers two destination columns
    // and the single row fills both destination rows.
    EXPECT_EQ(image->DrawStretched(surface.dc(), 0, 0, 4, 2, 2, 0, 2, 1, gdi::SRCCOPY), 1);
    EXPECT_EQ(area(surface, 0, 0, 4, 2), pictureOf(4, 2, [](int x, int) { return distinct(2 + x / 2, 0); }));
    // A null context makes Draw return 0.
    EXPECT_EQ(image->Draw(0, 0, 0, gdi::SRCCOPY), 0) << "no context";
}

class JpegDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Left half dark red, right half light blue: flat enough to survive
        // the compression within a few levels.
        writeFile(m_dir.file("in.bmp"),
                  makeBmpOfDepth(16, 16, 24, [](int x, int) { return x < 8 ? rgb(160, 20, 20) : rgb(40, 120, 220); }));
        // SetUp fails the whole test unless the JPEG conversion returns 1.
        ASSERT_EQ(BmpToJpg(m_dir.file("in.bmp").c_str(), m_path.c_str(), 1, 100), 1);
    }

    // JPEG loses exact values, so each of the three 8-bit channels may differ by up to 12 levels.
    static bool near(std::uint32_t a, std::uint32_t b)
    {
        for (int shift : {0, 8, 16})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12)
                return false;
        return true;
    }

    TempDir m_dir;
    // m_dir is declared first, so it is already built when this initializer asks it for a file
    // name.
    std::string m_path = m_dir.file("picture.jpg");
};

TEST_F(JpegDrawing, PaintJpgStretchesTheWholeImageForMinusOne)
{
    Surface surface(40, 40, 32, kMarker);
    const ImvDC dc = exportedDc(surface.dc());
    // Source width and height of -1 take the whole 16×16 JPEG and stretch it into 32×32 at (4,4):
    // the red half covers columns 4 to 19 and the blue half columns 20 to 35.
    ASSERT_EQ(PaintJPG(m_path.c_str(), dc, 4, 4, 32, 32, 0, 0, -1, -1, IMV_SRCCOPY), 1);
    EXPECT_TRUE(near(surface.at(6, 20), rgb(160, 20, 20)));
    EXPECT_TRUE(near(surface.at(17, 35), rgb(160, 20, 20))) << "the left half fills half of the destination";
    EXPECT_TRUE(near(surface.at(22, 6), rgb(40, 120, 220)));
    EXPECT_TRUE(near(surface.at(35, 35), rgb(40, 120, 220)));
    // (36,36) and (3,3) lie just past each corner of the destination.
    EXPECT_EQ(surface.at(36, 36), kMarker);
    EXPECT_EQ(surface.at(3, 3), kMarker);

    surface.fill(kMarker);
    // The whole 40×40 = 1600 pixels must stay at the marker.
    EXPECT_EQ(PaintJPG(m_path.c_str(), dc, 30, 0, -1, 16, 0, 0, -1, -1, IMV_SRCCOPY), 0)
        << "a destination width of -1 goes to the blit, which draws no mirror image";
    EXPECT_EQ(surface.pixels(), std::vector<std::uint32_t>(1600, kMarker));

    // PaintJPG2 draws at natural size, so the picture covers 24 to 39 and (39,39) falls in its
    // blue half.
    EXPECT_EQ(PaintJPG2(m_path.c_str(), dc, 24, 24, IMV_SRCCOPY), 1);
    EXPECT_TRUE(near(surface.at(24, 24), rgb(160, 20, 20)));
    EXPECT_TRUE(near(surface.at(39, 39), rgb(40, 120, 220)));
    EXPECT_EQ(surface.at(23, 24), kMarker);

    // A 4×4 box from source (12,0) lies wholly in the blue half, which starts at column 8.
    EXPECT_EQ(PaintJPG3(m_path.c_str(), dc, 0, 0, 4, 4, 12, 0, IMV_SRCCOPY), 1);
    EXPECT_TRUE(near(surface.at(0, 0), rgb(40, 120, 220)));
    EXPECT_EQ(surface.at(4, 0), kMarker);

    // A null context, a missing file and a BMP that is not a JPEG each return 0.
    EXPECT_EQ(PaintJPG2(m_path.c_str(), nullptr, 0, 0, IMV_SRCCOPY), 0);
    EXPECT_EQ(PaintJPG2(m_dir.file("missing.jpg").c_str(), dc, 0, 0, IMV_SRCCOPY), 0);
    EXPECT_EQ(PaintJPG2(m_dir.file("in.bmp").c_str(), dc, 0, 0, IMV_SRCCOPY), 0) << "not a JPEG";
}
