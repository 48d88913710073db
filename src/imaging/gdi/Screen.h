#pragma once

#include "imaging/gdi/Palette.h"
#include "imaging/gdi/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace imvertia::gdi {

// Window handles are X11 window ids; 0 stands for the whole screen.
using WindowId = std::uint64_t;

// The screen behind display device contexts: the X server named by DISPLAY,
// or a stand-in that a test installs. One object is one connection.
class Screen {
public:
    virtual ~Screen() = default;

    // The screen's size (HORZRES, VERTRES) and depth (BITSPIXEL).
    virtual Size size() = 0;
    virtual int bitsPerPixel() = 0;
    // The system palette of a palette display; empty on a true-colour one.
    virtual std::vector<PaletteEntry> systemPalette() { return {}; }

    // Size of a window's drawing area (0: the screen); nullopt for a window
    // that does not exist.
    virtual std::optional<Size> drawableSize(WindowId window) = 0;
    // Pixels of an area inside the window (0x00RRGGBB, top row first).
    virtual bool read(WindowId window, const Rect& area, std::uint32_t* out) = 0;
    virtual bool write(WindowId window, const Rect& area, const std::uint32_t* pixels) = 0;

    // On the screen: the window with its border and the frame a window
    // manager puts around it, and its client area.
    virtual std::optional<Rect> windowRect(WindowId window) = 0;
    virtual std::optional<Rect> clientRect(WindowId window) = 0;
};

// A connection to the screen: the installed stand-in, else the X server of
// DISPLAY; null when there is none.
std::shared_ptr<Screen> openScreen();

// Tests replace the screen; an empty function restores the X server.
void setScreenFactory(std::function<std::shared_ptr<Screen>()> factory);

// A connection to the X server named by DISPLAY; null without one.
std::shared_ptr<Screen> openX11Screen();

} // namespace imvertia::gdi
