/*
 * Captures parts of the screen as device-dependent bitmaps and can turn them into DIBs. Each
 * public entry point first resolves a screen rectangle: the given area, a window or client
 * rectangle chosen by a selector, or a client-relative area shifted to screen coordinates.
 * captureOn clips that rectangle to the display, blits it into a compatible bitmap and hands the
 * bitmap to the caller. The DIB variants pass that bitmap through toDib, which converts it with
 * the system palette and then deletes both. ScopedDc deletes every device context on each return
 * path.
 */
#include "imaging/capture/Capture.h"

#include "imaging/dib/DibConvert.h"
#include "imaging/gdi/Blit.h"

#include <algorithm>

namespace imvertia {

namespace {

// Deletes a device context at the end of a scope.
struct ScopedDc {
    gdi::DcHandle dc;
    explicit ScopedDc(gdi::DcHandle handle)
        : dc(handle)
    {
    }
    // Copies are deleted, so each context is deleted exactly once.
    ScopedDc(const ScopedDc&) = delete;
    ScopedDc& operator=(const ScopedDc&) = delete;
    ~ScopedDc() { gdi::deleteDc(dc); }
};

// Returns a bitmap owned by the caller, or 0 when the area is empty, the screen or a context is
// missing, or the copy fails.
BitmapHandle captureOn(const std::shared_ptr<gdi::Screen>& screen, const Rect& area)
{
    if (area.empty() || !screen)
        return 0;
    const ScopedDc display(gdi::getDisplayDc(screen, 0));
    if (!display.dc)
        return 0;
    const ScopedDc memory(gdi::createCompatibleDc(display.dc));
    if (!memory.dc)
        return 0;
    // The area is clipped to the display, so (-10, -10, 100, 100) on a 1920 by 1080 screen becomes
    // (0, 0, 100, 100); an area wholly off-screen ends up empty.
    const Rect clipped{std::max(area.left, 0), std::max(area.top, 0),
                       std::min(area.right, gdi::getDeviceCaps(display.dc, gdi::HORZRES)),
                       std::min(area.bottom, gdi::getDeviceCaps(display.dc, gdi::VERTRES))};
    if (clipped.empty())
        return 0;
    const int width = int(clipped.width()), height = int(clipped.height());
    gdi::BitmapHandle bitmap = gdi::createCompatibleBitmap(display.dc, width, height);
    if (!bitmap)
        return 0;
    // The bitmap is selected only for the blit, and the previous one is restored before the memory
    // context is deleted, so the returned bitmap is left selected nowhere.
    const BitmapHandle previous = gdi::selectBitmap(memory.dc, bitmap);
    const bool copied =
        gdi::bitBlt(memory.dc, 0, 0, width, height, display.dc, clipped.left, clipped.top, gdi::SRCCOPY);
    gdi::selectBitmap(memory.dc, previous);
    if (!copied) {
        gdi::deleteBitmap(bitmap);
        return 0;
    }
    return bitmap;
}

std::optional<Rect> windowArea(const std::shared_ptr<gdi::Screen>& screen, WindowId window, int selector)
{
    if (!screen || window == 0)
        return std::nullopt;
    // Only the low 16 bits count: 1 is the window rectangle, 2 the client rectangle, so 0x10001
    // acts as 1; any other value yields no area and no capture.
    switch (selector & 0xFFFF) {
    case 1:
        return screen->windowRect(window);
    case 2:
        return screen->clientRect(window);
    default:
        return std::nullopt;
    }
}

std::optional<Rect> clientAreaOnScreen(const std::shared_ptr<gdi::Screen>& screen, WindowId window, const Rect* area)
{
    if (!screen || window == 0 || !area)
        return std::nullopt;
    const std::optional<Rect> client = screen->clientRect(window);
    if (!client)
        return std::nullopt;
    // Each sum is done in 64 bits and clamped to the int32 range, so INT32_MAX plus 10 stays
    // INT32_MAX instead of wrapping.
    const auto shifted = [](std::int32_t value, std::int32_t by) {
        return std::int32_t(std::clamp<std::int64_t>(std::int64_t(value) + by, INT32_MIN, INT32_MAX));
    };
    return Rect{shifted(area->left, client->left), shifted(area->top, client->top), shifted(area->right, client->left),
                shifted(area->bottom, client->top)};
}

// Takes ownership of the bitmap: after conversion both the bitmap and the palette are deleted, and
// the palette is 0 on displays above 8 bits.
GlobalHandle toDib(BitmapHandle bitmap)
{
    if (!bitmap)
        return 0;
    const PaletteHandle palette = CaptureSystemPalette();
    const GlobalHandle dib = DdbToDib(bitmap, palette);
    gdi::deletePalette(palette);
    gdi::deleteBitmap(bitmap);
    return dib;
}

} // namespace

BitmapHandle CopyScreenToBitmap(const Rect* area)
{
    if (!area || area->empty())
        return 0;
    return captureOn(gdi::openScreen(), *area);
}

BitmapHandle CopyWindowToBitmap(WindowId window, int selector)
{
    if (window == 0)
        return 0;
    const std::shared_ptr<gdi::Screen> screen = gdi::openScreen();
    const std::optional<Rect> area = windowArea(screen, window, selector);
    return area ? captureOn(screen, *area) : 0;
}

BitmapHandle CopyClientRectToBitmap(WindowId window, Rect* area)
{
    if (window == 0 || !area)
        return 0;
    const std::shared_ptr<gdi::Screen> screen = gdi::openScreen();
    const std::optional<Rect> onScreen = clientAreaOnScreen(screen, window, area);
    return onScreen ? captureOn(screen, *onScreen) : 0;
}

GlobalHandle CopyScreenToDIB(const Rect* area)
{
    return toDib(CopyScreenToBitmap(area));
}
GlobalHandle CopyWindowToDIB(WindowId window, int selector)
{
    return toDib(CopyWindowToBitmap(window, selector));
}
GlobalHandle CopyClientRectToDIB(WindowId window, Rect* area)
{
    return toDib(CopyClientRectToBitmap(window, area));
}

int DevicePaletteEntries(gdi::DcHandle dc)
{
    const unsigned bits = unsigned(gdi::getDeviceCaps(dc, gdi::PLANES) * gdi::getDeviceCaps(dc, gdi::BITSPIXEL));
    // The count is 1 shifted by planes times bits per pixel, modulo 32: 8 bits gives 256, while 32
    // bits gives 32 % 32 = 0, which is 1 entry.
    return int(1u << (bits % 32));
}

PaletteHandle CaptureSystemPalette()
{
    const std::shared_ptr<gdi::Screen> screen = gdi::openScreen();
    if (!screen)
        return 0;
    const ScopedDc display(gdi::getDisplayDc(screen, 0));
    // Only displays with at most 8 bits per pixel get a palette; deeper ones return 0.
    if (!display.dc || gdi::getDeviceCaps(display.dc, gdi::BITSPIXEL) * gdi::getDeviceCaps(display.dc, gdi::PLANES) > 8)
        return 0;
    std::vector<gdi::PaletteEntry> entries = screen->systemPalette();
    // The system palette is cut or padded to the device's entry count, for example 256 at 8 bits.
    entries.resize(std::size_t(DevicePaletteEntries(display.dc)));
    return gdi::createPalette(std::move(entries));
}

} // namespace imvertia
