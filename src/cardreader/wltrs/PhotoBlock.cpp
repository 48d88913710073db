/*
 * Encodes and decodes the simulated reader's photo block. The encoder builds a palette of up to 16
 * colours in first-seen order and run-length codes the pixel indices across row ends. The decoder
 * checks the header and palette, then expands the runs back into RGB bytes, refusing any block
 * whose runs do not cover the picture exactly or that has non-zero bytes after them. A non-zero
 * decoder answer ends decoding right after the header checks, so the answer can be passed on.
 * samplePicture draws the four-colour image the simulator uses.
 */
#include "cardreader/wltrs/PhotoBlock.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace wltrs {

namespace {

constexpr std::uint8_t kMagic[4] = {'S', 'W', 'L', 'T'};
// The fixed header length: magic 4, answer 1, width 2, height 2, colour count 1.
constexpr std::size_t kHead = 10;
constexpr int kMaxSide = 1024;
constexpr std::size_t kMaxColours = 16;

} // namespace

std::optional<std::vector<std::uint8_t>> encodePhotoBlock(const Picture& picture, std::int8_t decoderAnswer)
{
    // rgb must hold exactly three bytes a pixel, so the loop below never reads past it.
    if (picture.width < 1 || picture.height < 1 || picture.width > kMaxSide || picture.height > kMaxSide
        || picture.rgb.size() != std::size_t(picture.width) * std::size_t(picture.height) * 3)
        return std::nullopt;
    std::vector<std::array<std::uint8_t, 3>> colours;
    std::vector<std::uint8_t> indices;
    for (std::size_t i = 0; i < picture.rgb.size(); i += 3) {
        const std::array<std::uint8_t, 3> colour = {picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]};
        // A linear search over at most 16 colours; a 17th distinct colour fails the whole
        // encoding.
        auto it = std::find(colours.begin(), colours.end(), colour);
        if (it == colours.end()) {
            if (colours.size() == kMaxColours)
                return std::nullopt;
            colours.push_back(colour);
            it = colours.end() - 1;
        }
        indices.push_back(static_cast<std::uint8_t>(it - colours.begin()));
    }
    std::vector<std::uint8_t> block(kMagic, kMagic + 4);
    // Stored as a two's-complement byte, e.g. -3 as 0xFD.
    block.push_back(static_cast<std::uint8_t>(decoderAnswer));
    for (int side : {picture.width, picture.height}) {
        block.push_back(static_cast<std::uint8_t>(side >> 8));
        block.push_back(static_cast<std::uint8_t>(side));
    }
    block.push_back(static_cast<std::uint8_t>(colours.size()));
    for (const auto& colour : colours)
        block.insert(block.end(), colour.begin(), colour.end());
    // Runs cap at 255 because the count is one byte; e.g. 600 pixels of one colour become runs of
    // 255, 255 and 90.
    for (std::size_t i = 0; i < indices.size();) {
        std::size_t run = 1;
        while (i + run < indices.size() && run < 255 && indices[i + run] == indices[i])
            ++run;
        block.push_back(static_cast<std::uint8_t>(run));
        block.push_back(indices[i]);
        i += run;
    }
    // Checked last because only the runs decide the final length; a picture with few colours can
    // still be too long when its runs are short.
    if (block.size() > kMaxBlockSize)
        return std::nullopt;
    return block;
}

std::optional<DecodedBlock> decodePhotoBlock(std::span<const std::uint8_t> block)
{
    if (block.size() < kHead || block.size() > kMaxBlockSize || !std::equal(kMagic, kMagic + 4, block.begin()))
        return std::nullopt;
    DecodedBlock decoded;
    decoded.decoderAnswer = static_cast<std::int8_t>(block[4]);
    // Width, height and runs are not read for a non-zero answer, so such a block needs only a
    // valid magic and a header-sized length.
    if (decoded.decoderAnswer != 0)
        return decoded;
    const int width = block[5] << 8 | block[6];
    const int height = block[7] << 8 | block[8];
    const std::size_t colourCount = block[9];
    // Checked before reserving, so at most 1024 × 1024 pixels are allocated and the palette lies
    // inside the block.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || colourCount < 1 || colourCount > kMaxColours
        || block.size() < kHead + 3 * colourCount)
        return std::nullopt;
    const auto colours = block.subspan(kHead, 3 * colourCount);
    const auto runs = block.subspan(kHead + 3 * colourCount);
    Picture& picture = decoded.picture;
    picture.width = width;
    picture.height = height;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    picture.rgb.reserve(pixels * 3);
    std::size_t at = 0;
    while (picture.rgb.size() < pixels * 3) {
        if (at + 2 > runs.size())
            return std::nullopt;
        const std::size_t count = runs[at];
        const std::size_t index = runs[at + 1];
        // A zero count, an index outside the palette or a run past the last pixel makes the block
        // invalid. The last check keeps the output at exactly width × height pixels.
        if (count == 0 || index >= colourCount || picture.rgb.size() / 3 + count > pixels)
            return std::nullopt;
        for (std::size_t n = 0; n < count; ++n)
            picture.rgb.insert(picture.rgb.end(), colours.begin() + 3 * index, colours.begin() + 3 * index + 3);
        at += 2;
    }
    // A reader sends the whole block: the runs are followed by zeros only.
    if (!std::all_of(runs.begin() + at, runs.end(), [](std::uint8_t byte) { return byte == 0; }))
        return std::nullopt;
    return decoded;
}

Picture samplePicture()
{
    constexpr int width = 102;
    constexpr int height = 126;
    constexpr std::uint8_t ground[3] = {0x8C, 0xB4, 0xE6};
    constexpr std::uint8_t face[3] = {0xF0, 0xC8, 0xA0};
    constexpr std::uint8_t hair[3] = {0x28, 0x20, 0x18};
    constexpr std::uint8_t coat[3] = {0x30, 0x3A, 0x50};
    Picture picture{width, height, {}};
    picture.rgb.reserve(width * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The head is an ellipse centred at (51, 52) with radii 27 and 34, drawn as hair above
            // row 30. From row 92 down, the coat is a widening band around x = 51, half-width 20
            // at row 92 and 53 at row 125.
            const double dx = (x - 51) / 27.0;
            const double dy = (y - 52) / 34.0;
            const std::uint8_t* colour = ground;
            if (dx * dx + dy * dy <= 1.0)
                colour = y < 30 ? hair : face;
            else if (y >= 92 && std::abs(x - 51) <= 20 + (y - 92))
                colour = coat;
            picture.rgb.insert(picture.rgb.end(), colour, colour + 3);
        }
    }
    return picture;
}

} // namespace wltrs
