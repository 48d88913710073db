/*
 * Builds test images and memory drawing surfaces. makeImage renders a picture into BMP bytes of
 * the requested depth and loads them into a CDib. Surface owns a surface device context from
 * construction, where it is filled with one colour, until destruction, and reads its pixels back
 * top row first. pictureOf lays out a picture in that same top-down order, so tests can compare it
 * directly with Surface::pixels().
 */
#include "imaging/DrawingFixtures.h"

#include "imaging/gdi/Blit.h"

#include <stdexcept>

namespace imagingtest {

using namespace imvertia;

std::unique_ptr<CDib> makeImage(int width, int height, int bitCount, const Picture& picture)
{
    const Bytes bmp = makeBmpOfDepth(width, height, bitCount, picture);
    auto image = std::make_unique<CDib>();
    // The 14-byte file header is skipped, so CreateFromPacked gets the info header, colour table
    // and pixels as one packed block.
    if (!image->CreateFromPacked(bmp.data() + 14, bmp.size() - 14))
        throw std::runtime_error("test image not made");
    return image;
}

Surface::Surface(int width, int height, int bitsPerPixel, std::uint32_t fill)
    : m_dc(gdi::createSurfaceDc(width, height, bitsPerPixel))
    , m_width(width)
    , m_height(height)
{
    if (!m_dc)
        throw std::runtime_error("test surface not made");
    this->fill(fill);
}

Surface::~Surface()
{
    gdi::deleteDc(m_dc);
}

std::vector<std::uint32_t> Surface::pixels() const
{
    return gdi::readSurface(m_dc, Rect{0, 0, m_width, m_height});
}

std::uint32_t Surface::at(int x, int y) const
{
    // Each call reads the whole surface and then indexes the row-major list, so a loop over at
    // costs one full read per pixel; an index past the last pixel throws std::out_of_range from
    // vector::at.
    return pixels().at(std::size_t(y) * std::size_t(m_width) + std::size_t(x));
}

void Surface::fill(std::uint32_t colour)
{
    // The colour is written straight into the bitmap selected into this context, which is found
    // through the context's record, rather than drawn through the context.
    gdi::Bitmap* bitmap = gdi::findBitmap(gdi::findDc(m_dc)->bitmap);
    const std::vector<std::uint32_t> pixels(std::size_t(m_width) * std::size_t(m_height), colour);
    gdi::writeBitmapArea(*bitmap, Rect{0, 0, m_width, m_height}, pixels.data());
}

std::vector<std::uint32_t> pictureOf(int width, int height, const Picture& picture)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(picture(x, y));
    return pixels;
}

} // namespace imagingtest
