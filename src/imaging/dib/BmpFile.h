#pragma once

#include "imaging/dib/PackedDib.h"
#include "imaging/io/ByteSource.h"

#include <cstdio>

namespace imvertia {

constexpr std::size_t kBmpFileHeaderSize = 14;

// Reads a BMP file into a new bottom-up packed DIB, or 0. Accepted: "BM",
// a 40-byte information header, planes 1, 1, 4, 8, 16, 24 or 32 bits,
// uncompressed or bit fields (the masks are kept after the header), top-down
// rows (turned bottom-up), pixels at the file header's offset when that is
// valid and otherwise right after the colour table. Everything the header
// promises must be in the file; nothing is read past it. Refused: other
// header sizes, run-length encoded and embedded formats, colour counts above
// 2^bits, short pixel data.
GlobalHandle readBmp(ByteSource& source);

// Writes a packed DIB with a 40-byte header as a BMP file (file header,
// header, masks, colour table, pixels). The DIB's image-size field is set to
// the pixel array's size. False on a write error or a block that is not a DIB.
bool writeBmp(GlobalHandle dib, std::FILE* file);

} // namespace imvertia
