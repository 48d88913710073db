// Capture from a real X server (the suite runs this under xvfb-run): a
// window of known colours, its frame, its client area, a bad window id, and
// drawing into a window.
#include "platform/imvertia/imvertia.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

// Geometry of the test window on the root: its outer corner at (kX, kY), a client area of kW × kH
// and a one-pixel border, so a capture that takes the border comes out 52 × 42.
constexpr int kX = 40, kY = 30, kW = 50, kH = 40, kBorderWidth = 1;
// These values go to X as pixel values and are compared directly with the colours dibPixels
// returns.
constexpr unsigned long kRed = 0xFF0000, kBlue = 0x0000FF;

// The pixels of a packed 24-bit DIB as 0x00RRGGBB, top row first.
std::vector<std::uint32_t> dibPixels(ImvGlobal dib, int* width, int* height)
{
    std::vector<std::uint32_t> pixels;
    // A handle that cannot be locked gives an empty vector, and width and height stay as the
    // caller set them.
    const auto* block = static_cast<const std::uint8_t*>(ImvGlobalLock(dib));
    if (!block)
        return pixels;
    std::int32_t w, h;
    std::uint16_t bits;
    // Fields of the 40-byte info header that opens the block: width at offset 4, height at 8, bits
    // per pixel at 14. memcpy reads them without alignment concerns.
    std::memcpy(&w, block + 4, 4);
    std::memcpy(&h, block + 8, 4);
    std::memcpy(&bits, block + 14, 2);
    // Any other depth gives an empty vector and leaves width and height untouched.
    if (bits == 24) {
        // Rows are padded to four bytes. For w = 50 this is (1200 + 31) / 32 * 4 = 152 bytes: 150
        // of pixels and 2 of padding.
        const std::size_t row = std::size_t((w * 24 + 31) / 32 * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The pixels start right after the header with no colour table. Rows are stored
                // bottom-up, so picture row y is memory row h-1-y, and each pixel is blue, green,
                // red, which puts red in p[2].
                const std::uint8_t* p = block + 40 + std::size_t(h - 1 - y) * row + 3 * std::size_t(x);
                pixels.push_back((std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0]);
            }
        *width = w;
        *height = h;
    }
    ImvGlobalUnlock(dib);
    return pixels;
}

// Each test gets its own display connection and a newly mapped window. It has a red client area
// and a green border, with a blue rectangle drawn after mapping.
class X11Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An assertion in SetUp ends the test before its body runs. TearDown still runs and sees a
        // null display.
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        // The tests hand the 0x00RRGGBB constants to X as pixels and expect them back unchanged,
        // which needs this depth.
        ASSERT_EQ(DefaultDepth(m_display, DefaultScreen(m_display)), 24) << "xvfb-run -s '-screen 0 640x480x24'";
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True; // placed exactly, whatever manages windows
        attributes.background_pixel = kRed;
        attributes.border_pixel = 0x00FF00;
        m_window =
            XCreateWindow(m_display, DefaultRootWindow(m_display), kX, kY, kW, kH, kBorderWidth, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWBorderPixel, &attributes);
        // The window is mapped and the map synced before drawing. Drawing into a window that is
        // not yet viewable is lost, and the blue rectangle would be missing.
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
        // A blue rectangle at (10, 10), 20×15 inside the window.
        GC gc = XCreateGC(m_display, m_window, 0, nullptr);
        XSetForeground(m_display, gc, kBlue);
        XFillRectangle(m_display, m_window, gc, 10, 10, 20, 15);
        XFreeGC(m_display, gc);
        // This flushes the fill to the server so every capture in the test sees it.
        XSync(m_display, False);
    }
    void TearDown() override
    {
        // m_display stays null when DISPLAY is unset or the connection fails, so nothing is torn
        // down then.
        if (m_display) {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }

    Display* m_display = nullptr;
    Window m_window = 0;
};

} // namespace

TEST_F(X11Capture, ClientAreaOfAKnownWindow)
{
    const ImvGlobal dib = CopyWindowToDIB(m_window, 2);
    ASSERT_NE(dib, nullptr);
    int w = 0, h = 0;
    const std::vector<std::uint32_t> pixels = dibPixels(dib, &w, &h);
    // The vector holds copies, so the DIB can be freed before the checks.
    DibFree(dib);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    // Row 10, column 10 is the blue rectangle's top-left pixel. Row 24 (10 + 15 - 1), column 29
    // (10 + 20 - 1) is its bottom-right. The pixel one row below that is red again.
    EXPECT_EQ(pixels[0], kRed);
    EXPECT_EQ(pixels[std::size_t(10 * kW + 10)], kBlue);
    EXPECT_EQ(pixels[std::size_t(24 * kW + 29)], kBlue);
    EXPECT_EQ(pixels[std::size_t(25 * kW + 29)], kRed);
    EXPECT_EQ(pixels.back(), kRed);
}

TEST_F(X11Capture, WholeWindowTakesTheBorderAndTheFrameExtents)
{
    // Flag 1 is expected to include the border on every side: 50 + 2 × 1 by 40 + 2 × 1.
    ImvBitmap bitmap = CopyWindowToBitmap(m_window, 1);
    std::int32_t w = 0, h = 0;
    ASSERT_EQ(ImvGetBitmapSize(bitmap, &w, &h), 1);
    EXPECT_EQ(w, kW + 2 * kBorderWidth);
    EXPECT_EQ(h, kH + 2 * kBorderWidth);
    ImvDeleteBitmap(bitmap);

    // A window manager's frame: left 2, right 3, top 4, bottom 5.
    const long extents[4] = {2, 3, 4, 5};
    // For format 32, Xlib takes the data as an array of long, which is why extents is long and not
    // a 32-bit type.
    XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
    XSync(m_display, False);
    // With this flag the DIB is expected to grow by the frame extents as well: 52 + 2 + 3 = 57
    // wide and 42 + 4 + 5 = 51 high. The window's outer corner then sits at (2, 4) and the client
    // area's corner at (3, 5).
    const ImvGlobal dib = CopyWindowToDIB(m_window, 0x70001);
    ASSERT_NE(dib, nullptr);
    int dw = 0, dh = 0;
    const std::vector<std::uint32_t> pixels = dibPixels(dib, &dw, &dh);
    DibFree(dib);
    EXPECT_EQ(dw, kW + 2 * kBorderWidth + 5);
    EXPECT_EQ(dh, kH + 2 * kBorderWidth + 9);
    EXPECT_EQ(pixels[std::size_t(4 * dw + 2)], 0x00FF00u) << "the border's corner";
    EXPECT_EQ(pixels[std::size_t(5 * dw + 3)], kRed) << "the client area's corner";
}

TEST_F(X11Capture, ClientRectangleIsRestoredAndTheScreenClips)
{
    // The rectangle covers exactly the 20 × 15 blue fill, so all 300 pixels must be blue. The call
    // must leave the rectangle as it was given.
    ImvRect area{10, 10, 30, 25};
    const ImvGlobal dib = CopyClientRectToDIB(m_window, &area);
    ASSERT_NE(dib, nullptr);
    int w = 0, h = 0;
    const std::vector<std::uint32_t> pixels = dibPixels(dib, &w, &h);
    DibFree(dib);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 15);
    EXPECT_EQ(pixels, std::vector<std::uint32_t>(300, kBlue));
    EXPECT_EQ(area.left, 10);
    EXPECT_EQ(area.top, 10);
    EXPECT_EQ(area.right, 30);
    EXPECT_EQ(area.bottom, 25);

    const int screenWidth = DisplayWidth(m_display, DefaultScreen(m_display));
    // Only 7 columns and rows 0 to 5 of this rectangle lie on the screen. The bitmap is expected
    // to keep just that 7 × 6 part.
    const ImvRect edge{screenWidth - 7, -4, screenWidth + 50, 6};
    ImvBitmap bitmap = CopyScreenToBitmap(&edge);
    std::int32_t bw = 0, bh = 0;
    ASSERT_EQ(ImvGetBitmapSize(bitmap, &bw, &bh), 1);
    EXPECT_EQ(bw, 7) << "only the visible part";
    EXPECT_EQ(bh, 6);
    ImvDeleteBitmap(bitmap);
}

TEST_F(X11Capture, ABadWindowIdGivesNothing)
{
    // The test relies on this id naming no window on the server.
    const ImvWindow missing = 0x3FFFFFF;
    EXPECT_EQ(CopyWindowToBitmap(missing, 1), nullptr);
    EXPECT_EQ(CopyWindowToDIB(missing, 2), nullptr);
    ImvRect area{0, 0, 5, 5};
    EXPECT_EQ(CopyClientRectToBitmap(missing, &area), nullptr);
    EXPECT_EQ(ImvGetWindowDC(missing), nullptr);
    // A failed capture leaves the caller's rectangle unchanged.
    EXPECT_EQ(area.right, 5);
}

TEST_F(X11Capture, DrawingIntoAWindow)
{
    // A 2×2 DIB, drawn stretched to 8×8 at (1, 1) of the window.
    const ImvGlobal dib = ImvDibCreate(2, 2, 24);
    auto* block = static_cast<std::uint8_t*>(ImvGlobalLock(dib));
    // Each row is two pixels of blue, green, red plus two padding bytes. The bottom row is red
    // then green, and the top row is white then black.
    const std::uint8_t rows[2][8] = {{0, 0, 255, 0, 255, 0, 0, 0}, {255, 255, 255, 0, 0, 0, 0, 0}}; // bottom row first
    // Offset 40 is where the pixel bits of a 24-bit DIB from ImvDibCreate begin, with no colour
    // table.
    std::memcpy(block + 40, rows, sizeof rows);
    ImvGlobalUnlock(dib);
    const ImvDC dc = ImvGetWindowDC(m_window);
    ASSERT_NE(dc, nullptr);
    // The destination is 8 × 8, so each source pixel becomes a 4 × 4 block. Index 0 is the
    // top-left, 7 the top-right, 56 the bottom-left and 63 the bottom-right of the window area.
    const ImvRect to{1, 1, 9, 9}, from{0, 0, 2, 2};
    EXPECT_EQ(PaintDIB(dc, &to, dib, &from, nullptr, IMV_SRCCOPY), 2);
    ImvDeleteDC(dc);
    DibFree(dib);

    // The same rectangle as the destination, so the capture is exactly the 64 painted pixels.
    ImvRect area{1, 1, 9, 9};
    const ImvGlobal captured = CopyClientRectToDIB(m_window, &area);
    int w = 0, h = 0;
    const std::vector<std::uint32_t> pixels = dibPixels(captured, &w, &h);
    DibFree(captured);
    ASSERT_EQ(pixels.size(), 64u);
    EXPECT_EQ(pixels[0], 0xFFFFFFu) << "the top row of the DIB is its second row in memory";
    EXPECT_EQ(pixels[7], 0u);
    EXPECT_EQ(pixels[56], 0xFF0000u);
    EXPECT_EQ(pixels[63], 0x00FF00u);
}

TEST_F(X11Capture, AnEffectPlaysIntoAWindow)
{
    // A flat grey JPEG revealed in random blocks without delay.
    const ImvGlobal dib = ImvDibCreate(16, 16, 24);
    auto* block = static_cast<std::uint8_t*>(ImvGlobalLock(dib));
    // 16 pixels × 3 bytes = 48 bytes per row, already a multiple of four. So 16 × 48 bytes covers
    // every row with no padding.
    std::memset(block + 40, 0x80, 16 * 48);
    ImvGlobalUnlock(dib);
    char path[] = "/tmp/imaging-x11-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Only the name is needed. mkstemp has created the file, and DIBToJpg writes it again.
    close(fd);
    // DIBToJpg frees the handle it is given, even on failure, so dib is not freed here.
    ASSERT_EQ(DIBToJpg(dib, path, 1, 95), 1);

    const ImvDC dc = ImvGetWindowDC(m_window);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(PaintJPG4(path, dc, 19, 32, 2, 4, 0, IMV_SRCCOPY), 1); // right of the blue rectangle
    ImvDeleteDC(dc);
    std::remove(path);

    // This area is one pixel larger on each side than a 16 × 16 block at (32, 2). The outer ring
    // must stay red, and the inside must be within 3 of 0x80 per channel to allow for JPEG loss.
    ImvRect area{31, 1, 49, 19};
    const ImvGlobal captured = CopyClientRectToDIB(m_window, &area);
    int w = 0, h = 0;
    const std::vector<std::uint32_t> pixels = dibPixels(captured, &w, &h);
    DibFree(captured);
    ASSERT_EQ(pixels.size(), 18u * 18u);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x) {
            const std::uint32_t pixel = pixels[std::size_t(y * 18 + x)];
            if (x == 0 || y == 0 || x == 17 || y == 17) {
                EXPECT_EQ(pixel, kRed) << x << "," << y;
            } else {
                for (int shift : {0, 8, 16})
                    EXPECT_NEAR(int((pixel >> shift) & 0xFF), 0x80, 3) << x << "," << y;
            }
        }
}
