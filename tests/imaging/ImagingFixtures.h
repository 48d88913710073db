#pragma once

// Small images made in code for the image library's tests.

#include "support/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace imagingtest {

using Bytes = std::vector<std::uint8_t>;

// 0x00RRGGBB
constexpr std::uint32_t rgb(unsigned r, unsigned g, unsigned b)
{
    return (r << 16) | (g << 8) | b;
}

// A picture: colour of pixel (x, y), y counted from the top.
using Picture = std::function<std::uint32_t(int x, int y)>;

// A picture with few colours (at most 64), smooth enough for JPEG.
Picture fewColourPicture();
// A picture with many colours (gradients and noise).
Picture photoPicture();

// A BMP file as bytes, with every field that a reader checks settable.
struct BmpShape {
    int32_t width = 4;
    int32_t height = 3; // negative: top-down
    uint16_t bitCount = 24;
    uint32_t headerSize = 40;
    uint16_t planes = 1;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;
    uint32_t sizeImage = 0;
    std::vector<uint32_t> colours;   // colour table (0x00RRGGBB)
    std::vector<uint32_t> masks;     // bit-field masks after the header
    uint32_t gap = 0;                // bytes between colour table and pixels
    std::optional<uint32_t> offBits; // default: where the pixels really are
    int64_t pixelBytesDelta = 0;     // cut (negative) or pad the pixel data
};

// Pixel data from a picture for the shape's size and bit count: 8 bits and
// fewer use the shape's colour table (exact colours must be in it), 16 bits
// 5-5-5 or the masks, 24 and 32 bits blue-green-red.
Bytes makeBmp(const BmpShape& shape, const Picture& picture);
// The same picture as a BMP of the given bit count; 8 bits and fewer get a
// full table that starts with the picture's colours.
Bytes makeBmpOfDepth(int width, int height, int bitCount, const Picture& picture);

// A temporary folder removed with the object.
class TempDir : public testsupport::TempFolder {
public:
    TempDir();
    std::vector<std::string> entries() const;
};

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);

// Components of a baseline JPEG's frame header; 0 when there is none.
int jpegComponents(const Bytes& jpeg);

// A decoded BMP, as the tests look at it.
struct BmpImage {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    std::vector<uint32_t> colours;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, top row first
    std::vector<uint8_t> indices; // for 8 bits and fewer, top row first
};
std::optional<BmpImage> parseBmp(const Bytes& file);

} // namespace imagingtest
