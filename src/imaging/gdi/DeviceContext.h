#pragma once

#include "imaging/gdi/Bitmap.h"
#include "imaging/gdi/Palette.h"
#include "imaging/gdi/Rect.h"
#include "imaging/gdi/Screen.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace imvertia::gdi {

// Device contexts. A memory context draws into the bitmap selected into it
// (a 1×1 stock bitmap until one is); a display context draws on the screen or
// on one window of it. A memory context of 8 bits per pixel or fewer whose
// bitmap is device-dependent stands for a palette display: every pixel it
// receives snaps to the nearest of the static colours and the colours of the
// palette last realized in it.
using DcHandle = RawHandle;

// GetDeviceCaps indices.
enum DeviceCap : int {
    HORZRES = 8,
    VERTRES = 10,
    BITSPIXEL = 12,
    PLANES = 14,
    NUMCOLORS = 24,
    RASTERCAPS = 38,
    SIZEPALETTE = 104,
};
constexpr int RC_PALETTE = 0x0100;

// Stretch modes.
constexpr int BLACKONWHITE = 1;
constexpr int COLORONCOLOR = 3;

struct DeviceContext final : GdiObject {
    ~DeviceContext() override;

    std::shared_ptr<Screen> screen; // display contexts
    WindowId window = 0;
    BitmapHandle bitmap = 0;    // memory contexts: the selected bitmap
    BitmapHandle ownBitmap = 0; // a surface's bitmap, deleted with the context
    int bitsPerPixel = 32;
    PaletteHandle palette = 0;                // selected; the default palette when 0
    std::vector<std::uint32_t> deviceColours; // palette display: what a pixel can be
    int stretchMode = BLACKONWHITE;

    bool display() const { return screen != nullptr; }
    bool snapsToPalette() const;
};

// A memory context compatible with `target` (its depth); 0 for the screen's.
DcHandle createCompatibleDc(DcHandle target);
// A memory context with a zeroed blue-green-red-unused bitmap of its own;
// bitsPerPixel (1, 4, 8, 16, 24 or 32) is the depth it reports, and 8 or
// fewer make it a palette display.
DcHandle createSurfaceDc(int width, int height, int bitsPerPixel);
// A display context for a window (0: the whole screen); 0 without a screen
// or for a window that does not exist.
DcHandle getDisplayDc(WindowId window);
// The same on a screen already open.
DcHandle getDisplayDc(std::shared_ptr<Screen> screen, WindowId window);
bool deleteDc(DcHandle dc);
DeviceContext* findDc(DcHandle dc);

// The previous bitmap, or 0 when the context is no memory context or the
// bitmap does not exist.
BitmapHandle selectBitmap(DcHandle dc, BitmapHandle bitmap);
// The previous palette (the default palette at first), 0 on failure.
PaletteHandle selectPalette(DcHandle dc, PaletteHandle palette, bool background);
// Entries of the selected palette mapped into the device colours.
int realizePalette(DcHandle dc);
int getDeviceCaps(DcHandle dc, int index);
// The previous mode, 0 on failure.
int setStretchBltMode(DcHandle dc, int mode);

// A device-dependent bitmap for the context (the display's depth for a
// display context).
BitmapHandle createCompatibleBitmap(DcHandle dc, int width, int height);

// The 20 static colours a palette display always has.
std::vector<std::uint32_t> staticColours();

} // namespace imvertia::gdi
