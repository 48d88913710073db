#pragma once

// Images and drawing surfaces for the tests of drawing, capture and effects.

#include "imaging/ImagingFixtures.h"

#include "imaging/dib/CDib.h"
#include "imaging/gdi/DeviceContext.h"

#include <memory>

namespace imagingtest {

using imvertia::gdi::DcHandle;
using imvertia::gdi::Rect;

// An image of the picture at the given depth (24 bits: exact colours).
std::unique_ptr<imvertia::CDib> makeImage(int width, int height, int bitCount, const Picture& picture);

// A memory surface context filled with one colour; deleted with the object.
class Surface {
public:
    Surface(int width, int height, int bitsPerPixel = 32, std::uint32_t fill = 0);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    DcHandle dc() const { return m_dc; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // 0x00RRGGBB, top row first.
    std::vector<std::uint32_t> pixels() const;
    std::uint32_t at(int x, int y) const;
    void fill(std::uint32_t colour);

private:
    DcHandle m_dc = 0;
    int m_width;
    int m_height;
};

// The picture's pixels as a top-down list.
std::vector<std::uint32_t> pictureOf(int width, int height, const Picture& picture);

} // namespace imagingtest
