#pragma once

#include "imaging/gdi/HandleTable.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace imvertia::gdi {

// Logical palettes. Entries are red, green, blue and flags; a palette keeps
// the entries it was made with until it is resized or given new ones.
using PaletteHandle = RawHandle;

struct PaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t flags = 0;

    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

constexpr std::uint8_t kPaletteNoCollapse = 0x04;
constexpr std::uint16_t kLogPaletteVersion = 0x300;

PaletteHandle createPalette(std::vector<PaletteEntry> entries);
// The stock objects are shared: deleting them does nothing.
bool deletePalette(PaletteHandle palette);

// Entries of a live palette; nullopt for no palette.
std::optional<std::vector<PaletteEntry>> paletteEntries(PaletteHandle palette);
std::size_t paletteSize(PaletteHandle palette);
bool setPaletteEntries(PaletteHandle palette, std::size_t start, std::span<const PaletteEntry> entries);
// Grows (with black entries) or shrinks a palette.
bool resizePalette(PaletteHandle palette, std::size_t count);
// Nearest entry of the palette; nullopt for no palette or an empty one.
std::optional<std::uint32_t> nearestPaletteIndex(PaletteHandle palette, std::uint32_t colour);

// The system's default palette (20 static colours) as a stock object.
PaletteHandle defaultPalette();
// A new 256-colour halftone palette for the screen: the 20 static colours
// at both ends, a 6×6×6 colour cube and a grey ramp between them.
PaletteHandle createHalftonePalette();

// The 20 static colours of the default palette, in palette order.
std::span<const PaletteEntry> defaultPaletteEntries();
// The sixteen standard colours of 4-bit images (black to white).
std::span<const PaletteEntry> standardSixteenColours();

std::uint32_t entryColour(const PaletteEntry& entry);

} // namespace imvertia::gdi
