#pragma once

#include "imaging/gdi/Palette.h"

#include <vector>

namespace imvertia::gdi {

// What the library takes the screen to be. There is no real screen behind
// it: by default a true-colour display without a system palette.
struct DisplayCaps {
    int bitsPerPixel = 32;
    int planes = 1;
    bool paletteDevice = false; // RC_PALETTE in the raster caps
    int numColors = -1;         // static colours of a palette display (-1 true colour)
    int sizePalette = 0;        // entries of the system palette
    int horizontalResolution = 1920;
    int verticalResolution = 1080;
};

DisplayCaps displayCaps();
void setDisplayCaps(const DisplayCaps& caps);

// The system palette of a palette display once `palette` was realized in the
// foreground: the static colours at both ends, the palette's first entries
// between them. Empty on a true-colour display.
std::vector<PaletteEntry> systemPaletteAfterRealizing(const std::vector<PaletteEntry>& palette);

} // namespace imvertia::gdi
