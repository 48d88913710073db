/*
 * Creates and looks up device contexts held in the shared handle table, which owns them once
 * inserted. Memory contexts start on the stock bitmap or own a surface bitmap that is deleted with
 * them; display contexts hold a screen and window. deviceColours starts as the static colours or
 * the screen's system palette, and realizePalette rebuilds it. Blits consult it through
 * snapsToPalette.
 */
#include "imaging/gdi/DeviceContext.h"

#include "imaging/gdi/Display.h"

#include <algorithm>
#include <utility>

namespace imvertia::gdi {

namespace {

// The count reported by NUMCOLORS and kept ahead of realized palette entries.
constexpr std::size_t kStaticCount = 20;

bool supportedDepth(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

DcHandle insertDc(std::unique_ptr<DeviceContext> dc)
{
    return HandleTable::instance().insert(ObjectKind::DeviceContext, std::move(dc));
}

} // namespace

DeviceContext::~DeviceContext()
{
    // Only createSurfaceDc sets ownBitmap; bitmaps chosen with selectBitmap are left to their
    // caller.
    deleteBitmap(ownBitmap);
}

bool DeviceContext::snapsToPalette() const
{
    // Only a memory context of 8 bits or fewer snaps, and only while its selected bitmap is
    // device-dependent; a DIB section selected into it keeps exact colours.
    if (display() || bitsPerPixel > 8)
        return false;
    const Bitmap* surface = findBitmap(bitmap);
    return surface && surface->deviceDependent;
}

std::vector<std::uint32_t> staticColours()
{
    std::vector<std::uint32_t> colours;
    for (const PaletteEntry& entry : defaultPaletteEntries())
        colours.push_back(entryColour(entry));
    return colours;
}

DcHandle createCompatibleDc(DcHandle target)
{
    auto dc = std::make_unique<DeviceContext>();
    // A nonzero target that names no context fails instead of falling back to the screen.
    if (target) {
        const DeviceContext* of = findDc(target);
        if (!of)
            return 0;
        dc->bitsPerPixel = of->bitsPerPixel;
        dc->deviceColours = of->deviceColours;
    } else {
        const DisplayCaps caps = displayCaps();
        // Depth is bits per plane times planes, for example 8 × 1 = 8.
        dc->bitsPerPixel = caps.bitsPerPixel * caps.planes;
        dc->deviceColours = staticColours();
    }
    dc->bitmap = stockBitmap();
    return insertDc(std::move(dc));
}

DcHandle createSurfaceDc(int width, int height, int bitsPerPixel)
{
    if (!supportedDepth(bitsPerPixel))
        return 0;
    const BitmapHandle bitmap = gdi::createCompatibleBitmap(width, height);
    Bitmap* surface = findBitmap(bitmap);
    if (!surface)
        return 0;
    // The bitmap stores 32-bit pixels but reports the requested depth.
    surface->deviceBitsPerPixel = bitsPerPixel;
    auto dc = std::make_unique<DeviceContext>();
    dc->bitmap = bitmap;
    dc->ownBitmap = bitmap;
    dc->bitsPerPixel = bitsPerPixel;
    dc->deviceColours = staticColours();
    return insertDc(std::move(dc));
}

DcHandle getDisplayDc(WindowId window)
{
    return getDisplayDc(openScreen(), window);
}

DcHandle getDisplayDc(std::shared_ptr<Screen> screen, WindowId window)
{
    // drawableSize doubles as the check that the window exists.
    if (!screen || !screen->drawableSize(window))
        return 0;
    auto dc = std::make_unique<DeviceContext>();
    dc->bitsPerPixel = screen->bitsPerPixel();
    // A palette display's pixels are colours of its system palette.
    std::vector<PaletteEntry> system = screen->systemPalette();
    if (system.empty()) {
        dc->deviceColours = staticColours();
    } else {
        for (const PaletteEntry& entry : system)
            dc->deviceColours.push_back(entryColour(entry));
    }
    dc->screen = std::move(screen);
    dc->window = window;
    return insertDc(std::move(dc));
}

bool deleteDc(DcHandle dc)
{
    // True only when a device-context object existed under the handle.
    return HandleTable::instance().remove(dc, ObjectKind::DeviceContext) != nullptr;
}

DeviceContext* findDc(DcHandle dc)
{
    return HandleTable::instance().findAs<DeviceContext>(dc, ObjectKind::DeviceContext);
}

BitmapHandle selectBitmap(DcHandle handle, BitmapHandle bitmap)
{
    DeviceContext* dc = findDc(handle);
    if (!dc || dc->display() || !findBitmap(bitmap))
        return 0;
    // Returns what was selected before, for example the stock bitmap on a new compatible context.
    return std::exchange(dc->bitmap, bitmap);
}

PaletteHandle selectPalette(DcHandle handle, PaletteHandle palette, bool /*background*/)
{
    DeviceContext* dc = findDc(handle);
    if (!dc || !paletteEntries(palette))
        return 0;
    // A context that never selected a palette reports the default palette as the previous one.
    const PaletteHandle previous = dc->palette ? dc->palette : defaultPalette();
    dc->palette = palette;
    return previous;
}

int realizePalette(DcHandle handle)
{
    DeviceContext* dc = findDc(handle);
    if (!dc)
        return 0;
    const auto entries = paletteEntries(dc->palette ? dc->palette : defaultPalette());
    if (!entries)
        return 0;
    // The static colours keep their places; the palette fills the rest.
    dc->deviceColours = staticColours();
    const std::size_t room = 256 - kStaticCount;
    const std::size_t mapped = std::min(entries->size(), room);
    for (std::size_t i = 0; i < mapped; ++i)
        dc->deviceColours.push_back(entryColour((*entries)[i]));
    return int(mapped);
}

int getDeviceCaps(DcHandle handle, int index)
{
    const DeviceContext* dc = findDc(handle);
    if (!dc)
        return 0;
    const bool palette = dc->bitsPerPixel <= 8;
    switch (index) {
    case HORZRES:
    case VERTRES: {
        Size size;
        // Memory contexts report the display's resolution, not their bitmap's size.
        if (dc->display()) {
            size = dc->screen->size();
        } else {
            const DisplayCaps caps = displayCaps();
            size = {caps.horizontalResolution, caps.verticalResolution};
        }
        return index == HORZRES ? size.width : size.height;
    }
    case BITSPIXEL:
        return dc->bitsPerPixel;
    case PLANES:
        return 1;
    case NUMCOLORS:
        // Palette depths report the static colour count and a SIZEPALETTE of 2^bits, for example
        // 256 at 8 bits; deeper contexts report -1 and 0.
        return palette ? int(kStaticCount) : -1;
    case RASTERCAPS:
        return palette ? RC_PALETTE : 0;
    case SIZEPALETTE:
        return palette ? 1 << dc->bitsPerPixel : 0;
    default:
        return 0;
    }
}

int setStretchBltMode(DcHandle handle, int mode)
{
    DeviceContext* dc = findDc(handle);
    // Modes 1 to 4 are accepted and stored; anything else returns 0 and leaves the mode as it was.
    if (!dc || mode < 1 || mode > 4)
        return 0;
    return std::exchange(dc->stretchMode, mode);
}

BitmapHandle createCompatibleBitmap(DcHandle handle, int width, int height)
{
    const DeviceContext* dc = findDc(handle);
    if (!dc)
        return 0;
    const BitmapHandle bitmap = gdi::createCompatibleBitmap(width, height);
    // The new bitmap reports the context's depth, for example 8 for a palette surface, while
    // keeping 32-bit storage.
    if (Bitmap* made = findBitmap(bitmap))
        made->deviceBitsPerPixel = dc->bitsPerPixel;
    return bitmap;
}

} // namespace imvertia::gdi
