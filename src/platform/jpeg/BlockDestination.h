#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace platform::jpeg {

// Receives each block of compressed bytes; false stops the compression
// through the library's error exit (a write error).
using BlockWrite = bool (*)(void* context, const std::uint8_t* data, std::size_t size);

// A libjpeg destination that gathers the compressed bytes in a buffer of the
// caller's and hands them on a block at a time, the last block when the
// compression finishes. Trivially destructible, so that it may live in a
// frame that the library's error exit jumps out of.
struct BlockDestination {
    jpeg_destination_mgr base; // first: libjpeg sees only this
    BlockWrite write;
    void* context;
    JOCTET* buffer;
    std::size_t blockSize;
};

// Sets up destination over buffer (blockSize bytes, both outliving the
// compression) and makes it the compressor's destination.
void useBlockDestination(j_compress_ptr compressor, BlockDestination* destination, JOCTET* buffer,
                         std::size_t blockSize, BlockWrite write, void* context);

} // namespace platform::jpeg
