/*
 * Integer rectangles and sizes in the platform's form, with width and height computed in 64 bits
 * so that right minus left cannot overflow.
 */
#pragma once

#include <algorithm>
#include <cstdint>

namespace imvertia::gdi {

// A rectangle as the platform gives it: right and bottom are exclusive.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    // Example: left INT32_MIN and right INT32_MAX give 4294967295, which an int32 subtraction
    // could not hold.
    std::int64_t width() const { return std::int64_t(right) - left; }
    std::int64_t height() const { return std::int64_t(bottom) - top; }
    bool empty() const { return right <= left || bottom <= top; }

    friend bool operator==(const Rect&, const Rect&) = default;
};

inline Rect rectOf(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    // The far edges are summed in 64 bits and then narrowed to int32.
    return {x, y, std::int32_t(std::int64_t(x) + width), std::int32_t(std::int64_t(y) + height)};
}

inline Rect intersect(const Rect& a, const Rect& b)
{
    // Disjoint rectangles give an empty result, with right <= left or bottom <= top, rather than
    // an error.
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

} // namespace imvertia::gdi
