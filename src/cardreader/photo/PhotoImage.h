#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cardreader {

// A loaded card photo: the BMP's information header as stored in the file
// (40 to 124 bytes) followed directly by the pixel rows, 24 bits per pixel
// in blue-green-red order, rows padded to a multiple of 4 bytes, bottom row
// first.
struct PhotoImage {
    std::vector<std::uint8_t> block;
    std::size_t headerSize = 0;
    int width = 0;
    int height = 0;

    const std::uint8_t* header() const { return block.data(); }
    const std::uint8_t* pixels() const { return block.data() + headerSize; }
    std::size_t rowSize() const { return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4; }
};

// The largest pixel block a photo may have; a card photo needs some 40 KB.
inline constexpr std::uint64_t kMaxPhotoImageBytes = 64ull << 20;

// Loads an uncompressed 24-bit bottom-up BMP whose pixels follow its header
// directly. Nothing when the file cannot be opened (a link is not
// followed), is short, or fails a check: "BM", header size 40 to 124, 24
// bits, pixel offset = header size + 14, positive width and height, a file
// size field that covers the pixels, pixels within kMaxPhotoImageBytes.
std::optional<PhotoImage> LoadBmpFile(const std::string& path);

} // namespace cardreader
