/*
 * Reads BMP files into bottom-up packed DIBs held in global blocks, and writes such DIBs back out.
 * readBmp reads the 14-byte file header, the information header and room for three masks into a
 * stack buffer, and lets gdi::inspectDibHeader derive the layout. It then copies the header,
 * masks, colour table and pixel rows into one new block, turns top-down rows over and fills in the
 * colour-used and image-size fields. writeBmp sets the image-size field in place and writes a file
 * header followed by the whole block.
 */
#include "imaging/dib/BmpFile.h"

#include <array>
#include <cstring>
#include <vector>

namespace imvertia {

namespace {

// The 40-byte information header plus three 4-byte bit-field masks, which follow the header when
// the compression is bit fields.
constexpr std::size_t kHeaderAndMasks = gdi::kInfoHeaderSize + 12;

// Swaps rows pairwise from both ends inward through one spare row; height 5 swaps rows 0 and 4,
// then 1 and 3, and leaves row 2. A height of 0 or 1 does nothing.
void flipRows(std::uint8_t* bits, std::uint64_t rowBytes, int height)
{
    std::vector<std::uint8_t> spare(rowBytes);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* a = bits + std::uint64_t(top) * rowBytes;
        std::uint8_t* b = bits + std::uint64_t(bottom) * rowBytes;
        std::memcpy(spare.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, spare.data(), rowBytes);
    }
}

} // namespace

GlobalHandle readBmp(ByteSource& source)
{
    const std::uint64_t fileSize = source.size();
    // Zero-initialised, so bytes past the end of a short file read as zeros.
    std::array<std::uint8_t, kBmpFileHeaderSize + kHeaderAndMasks> head{};
    if (fileSize < kBmpFileHeaderSize + gdi::kInfoHeaderSize)
        return 0;
    // A file shorter than the buffer is read only as far as it goes, and inspectDibHeader is told
    // how many header bytes it really has.
    const std::size_t headBytes = std::size_t(std::min<std::uint64_t>(fileSize, head.size()));
    if (!source.readAt(0, head.data(), headBytes) || head[0] != 'B' || head[1] != 'M')
        return 0;
    const std::uint32_t pixelOffset = gdi::readU32(head.data() + 10);

    const std::uint8_t* info = head.data() + kBmpFileHeaderSize;
    if (gdi::readU32(info) != gdi::kInfoHeaderSize)
        return 0;
    std::optional<DibLayout> found = gdi::inspectDibHeader(info, headBytes - kBmpFileHeaderSize);
    if (!found)
        return 0;
    DibLayout layout = *found;

    // Where the pixels are: the file header's offset when it points past the
    // colour table and the rows fit from there, else right after the table.
    const std::uint64_t tableEnd = kBmpFileHeaderSize + layout.bitsOffset();
    std::uint64_t pixelsAt = tableEnd;
    // pixelOffset is checked against fileSize before the subtraction, so the unsigned difference
    // cannot wrap; with fileSize 1000, tableEnd 118, pixelOffset 118 and imageBytes 882, the
    // file's offset is taken.
    if (pixelOffset >= tableEnd && pixelOffset <= fileSize && layout.imageBytes <= fileSize - pixelOffset)
        pixelsAt = pixelOffset;
    // tableEnd is the default start of the pixels, so once it is known to be within the file, the
    // second subtraction cannot wrap either.
    if (tableEnd > fileSize || layout.imageBytes > fileSize - pixelsAt)
        return 0;

    // The block holds everything but the file header; UniqueGlobal frees it on every early return,
    // and the lock fails when the allocation gave 0.
    gdi::UniqueGlobal block(gdi::globalAlloc(layout.totalBytes()));
    gdi::GlobalLock lock(block.get());
    if (!lock)
        return 0;
    std::uint8_t* data = lock.data();
    // Header, masks and table are copied as one run from offset 14, and the pixels go straight
    // after them, so the block is packed even when the file has a gap before its pixels.
    if (!source.readAt(kBmpFileHeaderSize, data, layout.bitsOffset())
        || !source.readAt(pixelsAt, data + layout.bitsOffset(), layout.imageBytes))
        return 0;

    gdi::InfoHeader header = gdi::readInfoHeader(data);
    if (layout.topDown) {
        flipRows(data + layout.bitsOffset(), layout.rowBytes, layout.height);
        // The header takes the layout's height, so it describes the bottom-up rows the block now
        // holds.
        header.height = layout.height;
    }
    // A clrUsed of 0 is replaced by the layout's colour count, so the table size is stated in the
    // header.
    if (header.clrUsed == 0 && layout.bitCount <= 8)
        header.clrUsed = layout.colourCount;
    // Files may leave this field 0 for uncompressed images; the computed pixel array size replaces
    // it.
    header.sizeImage = std::uint32_t(layout.imageBytes);
    gdi::writeInfoHeader(data, header);
    return block.release();
}

bool writeBmp(GlobalHandle dib, std::FILE* file)
{
    LockedDib locked(dib);
    if (!file || !locked.valid() || locked.layout().headerSize != gdi::kInfoHeaderSize)
        return false;
    const DibLayout& layout = locked.layout();
    gdi::InfoHeader header = gdi::readInfoHeader(locked.data());
    // The caller's DIB itself is changed before anything is written.
    header.sizeImage = std::uint32_t(layout.imageBytes);
    gdi::writeInfoHeader(locked.data(), header);

    const std::uint64_t blockBytes = layout.totalBytes();
    std::array<std::uint8_t, kBmpFileHeaderSize> fileHeader{};
    fileHeader[0] = 'B';
    fileHeader[1] = 'M';
    // File size is the block plus 14, and the pixel offset is 14 plus the bytes before the pixels;
    // a 56-byte block gives a file size of 70.
    gdi::writeU32(fileHeader.data() + 2, std::uint32_t(blockBytes + kBmpFileHeaderSize));
    gdi::writeU32(fileHeader.data() + 10, std::uint32_t(kBmpFileHeaderSize + layout.bitsOffset()));
    // A short write of either part gives false, with part of the file possibly already written.
    return std::fwrite(fileHeader.data(), 1, fileHeader.size(), file) == fileHeader.size()
        && std::fwrite(locked.data(), 1, blockBytes, file) == blockBytes;
}

} // namespace imvertia
