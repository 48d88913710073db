#pragma once

// The card photo format of our simulated reader, which the photo decoder
// stand-in libWltRS.so decodes. A real reader's photo data is the vendor's
// and only the vendor's decoder reads it.
//
// Block layout (at most 1024 bytes, numbers big-endian):
//
//   offset  size  content
//   0       4     "SWLT"
//   4       1     decoder answer: 0 decodes the picture; any other value is
//                 what GetBmp returns, read as a signed byte (0xFD is -3),
//                 without writing a picture (to reproduce a decoder's
//                 failures)
//   5       2     width in pixels, 1 to 1024
//   7       2     height in pixels, 1 to 1024
//   9       1     number of colours C, 1 to 16
//   10      3*C   the colours, red, green, blue
//   10+3C   ...   runs of (count 1..255, colour index < C) in reading order
//                 (rows top to bottom, each left to right; a run may go on
//                 into the next row); the runs cover width x height pixels
//                 exactly
//   ...   ...   zeros up to the block's end: a reader sends all 1024 bytes,
//                 the encoder writes the runs only

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace wltrs {

inline constexpr std::size_t kMaxBlockSize = 1024;

// A picture, rows top to bottom, three bytes (red, green, blue) a pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    friend bool operator==(const Picture&, const Picture&) = default;
};

// The block of a picture of at most 16 colours; nothing when the picture
// has more colours or its block would exceed kMaxBlockSize.
std::optional<std::vector<std::uint8_t>> encodePhotoBlock(const Picture& picture, std::int8_t decoderAnswer = 0);

struct DecodedBlock {
    std::int8_t decoderAnswer = 0;
    Picture picture; // empty when the answer is not 0
};

// Nothing for a block that does not follow the layout above.
std::optional<DecodedBlock> decodePhotoBlock(std::span<const std::uint8_t> block);

// The simulator's card photo: a head and shoulders on a light blue ground,
// 102 x 126 pixels like a card photo.
Picture samplePicture();

} // namespace wltrs
