/*
 * Implements logical palettes as Palette objects in the shared HandleTable, each an entry vector
 * plus a stock flag. Callers create, query, edit, resize and match palettes through handles. The
 * stock default palette and fixed colour tables are built from two constant arrays.
 * createHalftonePalette combines the default table with a generated cube and grey ramp.
 */
#include "imaging/gdi/Palette.h"

#include "imaging/gdi/ColourMatch.h"
#include "imaging/gdi/DibFormat.h"

#include <array>

namespace imvertia::gdi {

namespace {

// Stock palettes are shared objects that deletePalette keeps and the editing functions refuse to
// change.
struct Palette final : GdiObject {
    std::vector<PaletteEntry> entries;
    bool stock = false;
};

Palette* findPalette(PaletteHandle handle)
{
    return HandleTable::instance().findAs<Palette>(handle, ObjectKind::Palette);
}

// The first ten entries are the low static colours and the last ten the high ones.
// createHalftonePalette and systemPaletteAfterRealizing split the table at that midpoint.
constexpr std::array<PaletteEntry, 20> kDefaultEntries{{
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
}};

constexpr std::array<PaletteEntry, 16> kSixteenColours{{
    {0, 0, 0, 0},
    {128, 0, 0, 0},
    {0, 128, 0, 0},
    {128, 128, 0, 0},
    {0, 0, 128, 0},
    {128, 0, 128, 0},
    {0, 128, 128, 0},
    {192, 192, 192, 0},
    {128, 128, 128, 0},
    {255, 0, 0, 0},
    {0, 255, 0, 0},
    {255, 255, 0, 0},
    {0, 0, 255, 0},
    {255, 0, 255, 0},
    {0, 255, 255, 0},
    {255, 255, 255, 0},
}};

} // namespace

PaletteHandle createPalette(std::vector<PaletteEntry> entries)
{
    // A palette needs at least one entry, so an empty request gives handle 0.
    if (entries.empty())
        return 0;
    auto palette = std::make_unique<Palette>();
    palette->entries = std::move(entries);
    return HandleTable::instance().insert(ObjectKind::Palette, std::move(palette));
}

bool deletePalette(PaletteHandle handle)
{
    Palette* palette = findPalette(handle);
    if (!palette)
        return false;
    // Deleting a stock palette reports success but leaves it in the table, so its handle stays
    // valid.
    if (palette->stock)
        return true;
    return HandleTable::instance().remove(handle, ObjectKind::Palette) != nullptr;
}

std::optional<std::vector<PaletteEntry>> paletteEntries(PaletteHandle handle)
{
    const Palette* palette = findPalette(handle);
    if (!palette)
        return std::nullopt;
    return palette->entries;
}

std::size_t paletteSize(PaletteHandle handle)
{
    const Palette* palette = findPalette(handle);
    return palette ? palette->entries.size() : 0;
}

bool setPaletteEntries(PaletteHandle handle, std::size_t start, std::span<const PaletteEntry> entries)
{
    Palette* palette = findPalette(handle);
    // The range is tested as count > size − start, after start ≤ size, so no sum can overflow. For
    // example, a palette of 16 with start 10 accepts up to 6 entries, and 7 are refused.
    if (!palette || palette->stock || start > palette->entries.size()
        || entries.size() > palette->entries.size() - start)
        return false;
    std::copy(entries.begin(), entries.end(), palette->entries.begin() + std::ptrdiff_t(start));
    return true;
}

bool resizePalette(PaletteHandle handle, std::size_t count)
{
    Palette* palette = findPalette(handle);
    // At most 1024 entries are allowed. Growing value-initialises the new entries to zero, which
    // is black with no flags.
    if (!palette || palette->stock || count == 0 || count > 1024)
        return false;
    palette->entries.resize(count);
    return true;
}

std::optional<std::uint32_t> nearestPaletteIndex(PaletteHandle handle, std::uint32_t colour)
{
    const Palette* palette = findPalette(handle);
    if (!palette || palette->entries.empty())
        return std::nullopt;
    // Entries are turned into 0x00RRGGBB values with flags dropped. The result is the index
    // nearestColourIndex picks in that table, which matches palette order.
    std::vector<std::uint32_t> table;
    table.reserve(palette->entries.size());
    for (const PaletteEntry& entry : palette->entries)
        table.push_back(entryColour(entry));
    return nearestColourIndex(table, colour);
}

PaletteHandle defaultPalette()
{
    // The lambda runs once and the handle lasts for the whole process, because deletePalette never
    // removes a stock palette.
    static const PaletteHandle stock = [] {
        auto palette = std::make_unique<Palette>();
        palette->entries.assign(kDefaultEntries.begin(), kDefaultEntries.end());
        palette->stock = true;
        return HandleTable::instance().insert(ObjectKind::Palette, std::move(palette));
    }();
    return stock;
}

PaletteHandle createHalftonePalette()
{
    std::vector<PaletteEntry> entries;
    entries.reserve(256);
    // Layout: 10 low statics, then a 216-colour cube at levels 0, 51, …, 255, then 20 greys, then
    // 10 high statics, for 256 entries in total.
    entries.insert(entries.end(), kDefaultEntries.begin(), kDefaultEntries.begin() + 10);
    for (int red = 0; red < 6; ++red)
        for (int green = 0; green < 6; ++green)
            for (int blue = 0; blue < 6; ++blue)
                entries.push_back({std::uint8_t(red * 51), std::uint8_t(green * 51), std::uint8_t(blue * 51), 0});
    // Greys between the cube's levels of 51.
    for (int i = 1; i <= 20; ++i) {
        // This is i·255/21 rounded, with +10 as about half of 21. For example, i = 1 gives 265/21
        // = 12 and i = 20 gives 5110/21 = 243.
        const auto grey = std::uint8_t((i * 255 + 10) / 21);
        entries.push_back({grey, grey, grey, 0});
    }
    entries.insert(entries.end(), kDefaultEntries.begin() + 10, kDefaultEntries.end());
    return createPalette(std::move(entries));
}

std::span<const PaletteEntry> defaultPaletteEntries()
{
    return kDefaultEntries;
}
std::span<const PaletteEntry> standardSixteenColours()
{
    return kSixteenColours;
}

std::uint32_t entryColour(const PaletteEntry& entry)
{
    // Flags take no part in the colour.
    return rgb(entry.red, entry.green, entry.blue);
}

} // namespace imvertia::gdi
