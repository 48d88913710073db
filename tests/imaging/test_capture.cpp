// Screen capture on a stand-in screen: clipping, window areas, the client
// rectangle, the DIB of a capture, and no screen at all.
#include "imaging/DrawingFixtures.h"

#include "imaging/capture/Capture.h"
#include "imaging/dib/DibConvert.h"
#include "imaging/gdi/Blit.h"
#include "imaging/gdi/Screen.h"
#include "platform/imvertia/imvertia.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace imvertia;
using namespace imagingtest;

namespace {

// The fake screen is 64×48, and its window has the client area kClient inside the frame kFramed.
constexpr int kWidth = 64, kHeight = 48;
constexpr gdi::WindowId kWindow = 7;
// The window's client area on the screen, and the frame around it.
constexpr Rect kClient{10, 8, 30, 20};
constexpr Rect kFramed{7, 2, 33, 24};

std::uint32_t screenColour(int x, int y)
{
    // Every pixel's colour depends on its position, so each captured area can be checked against
    // screenArea; x × 3 and y × 5 stay below 256 on this screen.
    return rgb(unsigned(x * 3), unsigned(y * 5), 77);
}

// A 64×48 screen with one window (id 7); pixels written to the window land
// on the screen.
class FakeScreen final : public gdi::Screen {
public:
    // By default the screen is 24-bit with no system palette; a palette is given only to imitate
    // an 8-bit display.
    explicit FakeScreen(int bits = 24, std::vector<gdi::PaletteEntry> palette = {})
        : m_bits(bits)
        , m_palette(std::move(palette))
        , m_pixels(pictureOf(kWidth, kHeight, screenColour))
    {
    }

    gdi::Size size() override { return {kWidth, kHeight}; }
    int bitsPerPixel() override { return m_bits; }
    std::vector<gdi::PaletteEntry> systemPalette() override { return m_palette; }

    // Window 0 stands for the whole screen. kWindow's drawable area is its 20×12 client size, and
    // other windows have none.
    std::optional<gdi::Size> drawableSize(gdi::WindowId window) override
    {
        if (window == 0)
            return size();
        if (window == kWindow)
            return gdi::Size{int(kClient.width()), int(kClient.height())};
        return std::nullopt;
    }
    bool read(gdi::WindowId window, const Rect& area, std::uint32_t* out) override
    {
        // Window coordinates are shifted by the client's top-left, so window pixel (0,0) is screen
        // pixel (10,8); window 0 uses no shift.
        const auto [dx, dy] = offset(window);
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                *out++ = m_pixels.at(std::size_t((y + dy) * kWidth + x + dx));
        // reads counts completed reads.
        ++reads;
        return true;
    }
    bool write(gdi::WindowId window, const Rect& area, const std::uint32_t* pixels) override
    {
        const auto [dx, dy] = offset(window);
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                m_pixels.at(std::size_t((y + dy) * kWidth + x + dx)) = *pixels++;
        return true;
    }
    std::optional<Rect> windowRect(gdi::WindowId window) override
    {
        return window == kWindow ? std::optional(kFramed) : std::nullopt;
    }
    std::optional<Rect> clientRect(gdi::WindowId window) override
    {
        return window == kWindow ? std::optional(kClient) : std::nullopt;
    }

    int reads = 0;

private:
    std::pair<int, int> offset(gdi::WindowId window) const
    {
        return window == kWindow ? std::pair(kClient.left, kClient.top) : std::pair(0, 0);
    }

    int m_bits;
    std::vector<gdi::PaletteEntry> m_palette;
    std::vector<std::uint32_t> m_pixels;
};

class Capture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads m_screen each time it is called, so a test that replaces m_screen gets
        // its new screen on later library calls.
        gdi::setScreenFactory([this] { return m_screen; });
    }
    // The factory is cleared so that later tests do not reach this fixture's screen.
    void TearDown() override { gdi::setScreenFactory({}); }

    // The bitmap's pixels, or nothing for no bitmap; the bitmap is deleted.
    static std::optional<std::pair<Rect, std::vector<std::uint32_t>>> take(BitmapHandle bitmap)
    {
        // An unknown handle, including 0 for a failed capture, gives no value.
        gdi::Bitmap* found = gdi::findBitmap(bitmap);
        if (!found)
            return std::nullopt;
        const Rect whole{0, 0, found->layout.width, found->layout.height};
        std::vector<std::uint32_t> pixels(std::size_t(whole.width() * whole.height()));
        gdi::readDibArea(found->view(), whole, pixels.data());
        // Each capture is deleted once read, so no test leaks bitmaps.
        gdi::deleteBitmap(bitmap);
        return std::pair(whole, pixels);
    }

    // The screen's pixels of an area.
    static std::vector<std::uint32_t> screenArea(const Rect& area)
    {
        // The expected pixels for an area, taken from screenColour in screen coordinates.
        return pictureOf(int(area.width()), int(area.height()),
                         [&](int x, int y) { return screenColour(x + area.left, y + area.top); });
    }

    std::shared_ptr<FakeScreen> m_screen = std::make_shared<FakeScreen>();
};

} // namespace

TEST_F(Capture, ScreenAreasAreClippedToTheScreen)
{
    struct Case {
        Rect asked;
        std::optional<Rect> taken;
    };
    // Requests are clipped to 0..64 × 0..48. Example: {-5,-3,4,4} becomes {0,0,4,4}. An area
    // entirely off the screen, with zero width, or inverted must give no bitmap, and even the full
    // int32 range clips to the whole screen.
    const Case cases[] = {
        {{0, 0, 10, 10}, Rect{0, 0, 10, 10}},     {{-5, -3, 4, 4}, Rect{0, 0, 4, 4}},
        {{60, 40, 80, 60}, Rect{60, 40, 64, 48}}, {{-100, -100, 1000, 1000}, Rect{0, 0, 64, 48}},
        {{63, 47, 64, 48}, Rect{63, 47, 64, 48}}, {{64, 0, 70, 5}, std::nullopt},
        {{-10, -10, 0, 0}, std::nullopt},         {{5, 5, 5, 9}, std::nullopt},
        {{10, 10, 5, 20}, std::nullopt},          {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, Rect{0, 0, 64, 48}},
    };
    for (const Case& c : cases) {
        const Rect asked = c.asked;
        // The caller's rectangle is passed in place so that the test can check that clipping
        // leaves it untouched.
        const auto captured = take(imvertia::CopyScreenToBitmap(&c.asked));
        EXPECT_EQ(c.asked, asked) << "the caller's rectangle stays";
        if (!c.taken) {
            EXPECT_FALSE(captured) << c.asked.left << "," << c.asked.top << "," << c.asked.right << ","
                                   << c.asked.bottom;
            continue;
        }
        ASSERT_TRUE(captured) << c.asked.left << "," << c.asked.top;
        EXPECT_EQ(captured->first.width(), c.taken->width());
        EXPECT_EQ(captured->first.height(), c.taken->height());
        EXPECT_EQ(captured->second, screenArea(*c.taken)) << c.asked.left << "," << c.asked.top;
    }
    // A null rectangle gives a 0 handle.
    EXPECT_EQ(imvertia::CopyScreenToBitmap(nullptr), 0u);
}

TEST_F(Capture, WindowAreasBySelector)
{
    struct Case {
        int selector;
        std::optional<Rect> taken;
    };
    // Selector 1 takes the frame and 2 the client area. The high 16 bits are ignored, so 0x10002
    // acts as 2, while 0, 3 and -1 are refused.
    for (const Case c : {Case{1, kFramed}, Case{2, kClient}, Case{0x10002, kClient}, Case{0x20001, kFramed},
                         Case{0, std::nullopt}, Case{3, std::nullopt}, Case{-1, std::nullopt}}) {
        const auto captured = take(imvertia::CopyWindowToBitmap(kWindow, c.selector));
        ASSERT_EQ(captured.has_value(), c.taken.has_value()) << c.selector;
        if (c.taken) {
            EXPECT_EQ(captured->second, screenArea(*c.taken)) << c.selector;
        }
    }
    // Window 0 is refused here, although drawableSize accepts 0 for the whole screen.
    EXPECT_FALSE(take(imvertia::CopyWindowToBitmap(0, 1)));
    EXPECT_FALSE(take(imvertia::CopyWindowToBitmap(99, 1))) << "no such window";
}

TEST_F(Capture, ClientRectanglesAreTakenInClientCoordinatesAndLeftAsGiven)
{
    Rect area{2, 3, 8, 9};
    const auto captured = take(imvertia::CopyClientRectToBitmap(kWindow, &area));
    ASSERT_TRUE(captured);
    // Client (2,3)-(8,9) plus the client origin (10,8) gives screen (12,11)-(18,17).
    EXPECT_EQ(captured->second, screenArea(Rect{12, 11, 18, 17}));
    EXPECT_EQ(area, (Rect{2, 3, 8, 9}));

    ImvRect exported{-20, -20, 4, 4};
    const ImvBitmap bitmap = ::CopyClientRectToBitmap(kWindow, &exported);
    std::int32_t width = 0, height = 0;
    ASSERT_EQ(ImvGetBitmapSize(bitmap, &width, &height), 1);
    // {-20,-20,4,4} in client coordinates is screen (-10,-12)-(14,12), which clips to 0..14 ×
    // 0..12, so 14×12.
    EXPECT_EQ(width, 14) << "clipped to the screen's left edge";
    EXPECT_EQ(height, 12);
    EXPECT_EQ(exported.left, -20);
    EXPECT_EQ(exported.bottom, 4);
    EXPECT_EQ(ImvDeleteBitmap(bitmap), 1);

    // A failed capture must still leave the caller's rectangle as it was.
    EXPECT_FALSE(take(imvertia::CopyClientRectToBitmap(99, &area)));
    EXPECT_EQ(area, (Rect{2, 3, 8, 9}));
    EXPECT_FALSE(take(imvertia::CopyClientRectToBitmap(kWindow, nullptr)));
}

TEST_F(Capture, CapturesAsDibs)
{
    const Rect area{4, 5, 9, 8};
    const gdi::UniqueGlobal dib(imvertia::CopyScreenToDIB(&area));
    const LockedDib locked(dib.get());
    ASSERT_TRUE(locked.valid());
    EXPECT_EQ(locked.layout().bitCount, 24) << "the depth of a true-colour display";
    std::vector<std::uint32_t> pixels(15);
    gdi::readDibArea(locked.view(), Rect{0, 0, 5, 3}, pixels.data());
    EXPECT_EQ(pixels, screenArea(area));
    // A 24-bit display has no system palette to capture.
    EXPECT_EQ(CaptureSystemPalette(), 0u) << "no system palette above 8 bits";

    const gdi::UniqueGlobal window(imvertia::CopyWindowToDIB(kWindow, 2));
    // Selector 2 takes the 20-pixel-wide client area, and selector 5 is refused.
    EXPECT_EQ(LockedDib(window.get()).layout().width, 20);
    Rect client{0, 0, 3, 3};
    const gdi::UniqueGlobal part(imvertia::CopyClientRectToDIB(kWindow, &client));
    EXPECT_EQ(LockedDib(part.get()).layout().height, 3);
    EXPECT_EQ(imvertia::CopyWindowToDIB(kWindow, 5), 0u);
}

TEST_F(Capture, APaletteDisplayGivesAnEightBitDibOfItsSystemPalette)
{
    // The first 25 entries are exactly the colours of the 5×5 corner, so an 8-bit capture of that
    // corner can be exact.
    std::vector<gdi::PaletteEntry> system(256);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint32_t c = screenColour(x, y);
            system[std::size_t(y * 5 + x)] = {std::uint8_t(gdi::redOf(c)), std::uint8_t(gdi::greenOf(c)),
                                              std::uint8_t(gdi::blueOf(c)), 0};
        }
    // Replacing m_screen switches the library to an 8-bit display through the factory set in
    // SetUp.
    m_screen = std::make_shared<FakeScreen>(8, system);
    const PaletteHandle palette = CaptureSystemPalette();
    EXPECT_EQ(gdi::paletteEntries(palette), system);
    gdi::deletePalette(palette);

    const Rect area{0, 0, 5, 5};
    const gdi::UniqueGlobal dib(imvertia::CopyScreenToDIB(&area));
    const LockedDib locked(dib.get());
    ASSERT_TRUE(locked.valid());
    EXPECT_EQ(locked.layout().bitCount, 8);
    std::vector<std::uint32_t> pixels(25);
    gdi::readDibArea(locked.view(), area, pixels.data());
    EXPECT_EQ(pixels, screenArea(area));
}

TEST_F(Capture, DevicePaletteEntriesWrapsAtThirtyTwoBits)
{
    // A device at 1, 8 or 16 bits expects 2^bits entries, while 32 bits expects 1.
    for (const auto& [bits, entries] : {std::pair(1, 2), std::pair(8, 256), std::pair(16, 65536), std::pair(32, 1)}) {
        Surface surface(1, 1, bits);
        EXPECT_EQ(DevicePaletteEntries(surface.dc()), entries) << bits;
    }
}

TEST_F(Capture, DrawingOnAWindowLandsOnTheScreen)
{
    // Red is fixed at 200, green is 50 per column and blue is 90 per row.
    const auto image = makeImage(3, 2, 24, [](int x, int y) { return rgb(200, unsigned(x * 50), unsigned(y * 90)); });
    const gdi::DcHandle dc = gdi::getDisplayDc(kWindow);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(gdi::getDeviceCaps(dc, gdi::HORZRES), kWidth);
    EXPECT_EQ(gdi::getDeviceCaps(dc, gdi::VERTRES), kHeight);
    // Drawn at window (18,10) in a 20-pixel-wide client area, only columns 0 and 1 of the image
    // fit, landing on screen (28,18)-(30,20).
    EXPECT_EQ(image->Draw(dc, 18, 10, gdi::SRCCOPY), 1) << "partly outside the window's 20×12";
    gdi::deleteDc(dc);
    const Rect drawn{28, 18, 30, 20};
    const auto captured = take(imvertia::CopyScreenToBitmap(&drawn));
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->second,
              (std::vector<std::uint32_t>{rgb(200, 0, 0), rgb(200, 50, 0), rgb(200, 0, 90), rgb(200, 50, 90)}));
    const Rect beside{30, 18, 31, 19};
    // Screen column 30 is window column 20, just outside the window, so it keeps the screen's own
    // colour.
    EXPECT_EQ(take(imvertia::CopyScreenToBitmap(&beside))->second, screenArea(beside)) << "clipped to the window";
    // An unknown window gives no context.
    EXPECT_EQ(gdi::getDisplayDc(99), 0u);
}

TEST(CaptureWithoutScreen, GivesNothing)
{
    // This suite installs no screen factory, so the library uses its default screen. DISPLAY is
    // saved, then unset so that no display is found, and restored afterwards.
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    const ImvRect area{0, 0, 10, 10};
    EXPECT_EQ(::CopyScreenToBitmap(&area), nullptr);
    EXPECT_EQ(::CopyScreenToDIB(&area), nullptr);
    EXPECT_EQ(::CopyWindowToBitmap(5, 1), nullptr);
    EXPECT_EQ(ImvGetWindowDC(0), nullptr);
    // DISPLAY is restored only if it was set before; an unset variable stays unset.
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
}
