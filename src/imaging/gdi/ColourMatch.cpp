/*
 * Finds a colour table's nearest entry by squared RGB distance. ColourMatcher memoises that search
 * in a fixed hashed cache whose slots are overwritten on collision.
 */
#include "imaging/gdi/ColourMatch.h"

#include "imaging/gdi/DibFormat.h"

namespace imvertia::gdi {

std::uint32_t nearestColourIndex(std::span<const std::uint32_t> table, std::uint32_t colour)
{
    const int red = int(redOf(colour)), green = int(greenOf(colour)), blue = int(blueOf(colour));
    std::uint32_t best = 0;
    // This is above any possible distance (at most 3·255² = 195075), so the first entry always
    // becomes best; an empty table yields 0.
    int bestDistance = 1 << 30;
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        const int dr = int(redOf(table[i])) - red;
        const int dg = int(greenOf(table[i])) - green;
        const int db = int(blueOf(table[i])) - blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0)
                break;
        }
    }
    return best;
}

ColourMatcher::ColourMatcher(std::span<const std::uint32_t> table)
    : m_table(table.begin(), table.end())
{
    // No colour has bits above 24, so this key never matches.
    m_keys.fill(0xFFFFFFFFu);
}

} // namespace imvertia::gdi
