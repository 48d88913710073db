#include "imaging/gdi/PixelRows.h"

#include <vector>

namespace imvertia::gdi {

void expandRow(const DibView& source, int y, std::uint32_t* out)
{
    const DibLayout& layout = source.layout();
    const std::uint8_t* row = source.row(y);
    const int width = layout.width;
    switch (layout.bitCount) {
    case 1:
    case 4:
    case 8: {
        const unsigned bits = layout.bitCount;
        const unsigned perByte = 8 / bits;
        const unsigned valueMask = (1u << bits) - 1;
        const auto& colours = source.colours();
        for (int x = 0; x < width; ++x) {
            const unsigned shift = 8 - bits * (unsigned(x) % perByte + 1);
            out[x] = colours[(row[unsigned(x) / perByte] >> shift) & valueMask];
        }
        break;
    }
    case 16:
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = readU16(row + 2 * x);
            out[x] = rgb(maskedChannel(pixel, layout.masks[0]), maskedChannel(pixel, layout.masks[1]),
                maskedChannel(pixel, layout.masks[2]));
        }
        break;
    case 24:
        for (int x = 0; x < width; ++x, row += 3)
            out[x] = rgb(row[2], row[1], row[0]);
        break;
    case 32:
        if (layout.masks == std::array<std::uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF}) {
            for (int x = 0; x < width; ++x, row += 4)
                out[x] = rgb(row[2], row[1], row[0]);
        } else {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t pixel = readU32(row + 4 * x);
                out[x] = rgb(maskedChannel(pixel, layout.masks[0]), maskedChannel(pixel, layout.masks[1]),
                    maskedChannel(pixel, layout.masks[2]));
            }
        }
        break;
    default:
        break;
    }
}

void packRow(const DibLayout& target, ColourMatcher* matcher, const std::uint32_t* pixels, std::uint8_t* row)
{
    const int width = target.width;
    switch (target.bitCount) {
    case 1:
    case 4:
    case 8: {
        const unsigned bits = target.bitCount;
        const unsigned perByte = 8 / bits;
        for (std::uint64_t i = 0; i < target.rowBytes; ++i)
            row[i] = 0;
        for (int x = 0; x < width; ++x) {
            const unsigned shift = 8 - bits * (unsigned(x) % perByte + 1);
            row[unsigned(x) / perByte] |= std::uint8_t(matcher->nearest(pixels[x]) << shift);
        }
        break;
    }
    case 16:
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pixels[x];
            writeU16(row + 2 * x, std::uint16_t(((redOf(c) >> 3) << 10) | ((greenOf(c) >> 3) << 5) | (blueOf(c) >> 3)));
        }
        break;
    case 24:
        for (int x = 0; x < width; ++x, row += 3) {
            row[0] = std::uint8_t(blueOf(pixels[x]));
            row[1] = std::uint8_t(greenOf(pixels[x]));
            row[2] = std::uint8_t(redOf(pixels[x]));
        }
        break;
    case 32:
        for (int x = 0; x < width; ++x, row += 4) {
            row[0] = std::uint8_t(blueOf(pixels[x]));
            row[1] = std::uint8_t(greenOf(pixels[x]));
            row[2] = std::uint8_t(redOf(pixels[x]));
            row[3] = 0;
        }
        break;
    default:
        break;
    }
}

void convertPixels(const DibView& source, const DibLayout& target, std::span<const std::uint32_t> targetColours,
    std::uint8_t* targetBits)
{
    std::vector<std::uint32_t> pixels(std::size_t(source.width()));
    ColourMatcher matcher(targetColours);
    for (int y = 0; y < source.height(); ++y) {
        expandRow(source, y, pixels.data());
        packRow(target, &matcher, pixels.data(), targetBits + std::uint64_t(y) * target.rowBytes);
    }
}

} // namespace imvertia::gdi
