/*
 * Holds one process-wide DisplayCaps value behind a mutex, so readers get a whole copy and never a
 * half-written one. systemPaletteAfterRealizing reads that copy once and builds a model of a
 * palette display's system palette from it and the static colours.
 */
#include "imaging/gdi/Display.h"

#include <algorithm>
#include <mutex>

namespace imvertia::gdi {

namespace {

std::mutex g_mutex;
DisplayCaps g_caps;

} // namespace

DisplayCaps displayCaps()
{
    std::lock_guard lock(g_mutex);
    return g_caps;
}

void setDisplayCaps(const DisplayCaps& caps)
{
    std::lock_guard lock(g_mutex);
    g_caps = caps;
}

std::vector<PaletteEntry> systemPaletteAfterRealizing(const std::vector<PaletteEntry>& palette)
{
    const DisplayCaps caps = displayCaps();
    if (!caps.paletteDevice || caps.sizePalette <= 0)
        return {};
    const std::span<const PaletteEntry> statics = defaultPaletteEntries();
    const std::size_t size = std::size_t(caps.sizePalette);
    // Each end gets half the static colours, capped by the static table and by the system palette.
    // For example, numColors 20 with sizePalette 256 gives half = min(10, 10, 128) = 10, so slots
    // 0–9 and 246–255 hold statics. A numColors of -1 is clamped to 0, which gives no static
    // entries.
    const std::size_t half = std::min({std::size_t(std::max(caps.numColors, 0)) / 2, statics.size() / 2, size / 2});
    std::vector<PaletteEntry> system(size);
    for (std::size_t i = 0; i < half; ++i) {
        system[i] = statics[i];
        system[size - half + i] = statics[statics.size() - half + i];
    }
    // The palette fills the middle slots in order with its flags cleared. It stops at whichever
    // runs out first, so middle slots that get no entry stay zero (black).
    for (std::size_t i = half, from = 0; i < size - half && from < palette.size(); ++i, ++from)
        system[i] = {palette[from].red, palette[from].green, palette[from].blue, 0};
    return system;
}

} // namespace imvertia::gdi
