#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace imvertia::gdi {

// Nearest colour of a table: smallest squared distance in red, green and
// blue; the lowest index wins a tie. Colours are 0x00RRGGBB.
std::uint32_t nearestColourIndex(std::span<const std::uint32_t> table, std::uint32_t colour);

// The same with a cache, for matching every pixel of an image.
class ColourMatcher {
public:
    explicit ColourMatcher(std::span<const std::uint32_t> table);

    std::uint32_t nearest(std::uint32_t colour)
    {
        const std::uint32_t slot = ((colour * 2654435761u) >> 20) & (kCacheSize - 1);
        if (m_keys[slot] != colour) {
            m_keys[slot] = colour;
            m_indices[slot] = nearestColourIndex(m_table, colour);
        }
        return m_indices[slot];
    }

private:
    static constexpr std::uint32_t kCacheSize = 4096;
    std::vector<std::uint32_t> m_table;
    std::array<std::uint32_t, kCacheSize> m_keys;
    std::array<std::uint32_t, kCacheSize> m_indices{};
};

} // namespace imvertia::gdi
