/*
 * Loads a BMP file into a PhotoImage and checks every header field before allocating. The first 54
 * bytes hold the 14-byte file header and the first 40 bytes of the information header. Once these
 * pass, block is sized for the whole information header plus the pixels. Because the pixels start
 * straight after the header, the rest of the file is read in one piece behind the 40 copied bytes.
 */
#include "cardreader/photo/PhotoImage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace cardreader {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kFirstRead = 54;

std::uint32_t u32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::int32_t s32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(u32(p));
}

std::uint16_t u16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool readAll(int fd, std::uint8_t* buffer, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Closes the descriptor on every return once open has succeeded.
struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

} // namespace

std::optional<PhotoImage> LoadBmpFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const FileCloser closer{fd};
    std::uint8_t head[kFirstRead];
    if (!readAll(fd, head, sizeof head))
        return std::nullopt;
    const std::uint32_t headerSize = u32(head + 14);
    const std::int32_t width = s32(head + 18);
    const std::int32_t height = s32(head + 22);
    // Offsets in the file: 2 is the file size, 10 the pixel offset, 14 the header size, 18 the
    // width, 22 the height and 28 the bit count.
    if (head[0] != 'B' || head[1] != 'M' || headerSize < 40 || headerSize > 124 || u16(head + 28) != 24
        || u32(head + 10) != headerSize + kFileHeaderSize || width <= 0 || height <= 0)
        return std::nullopt;
    // Sizes in 64 bits: a hostile width times height must not wrap.
    const std::uint64_t rowSize = (std::uint64_t(width) * 3 + 3) / 4 * 4;
    // Width 102 needs 306 bytes per row, padded to 308; with height 126 that gives 38808 bytes.
    const std::uint64_t imageSize = rowSize * std::uint64_t(height);
    // The file's own size field must cover the headers and every pixel byte.
    if (imageSize > kMaxPhotoImageBytes || std::uint64_t(u32(head + 2)) < headerSize + kFileHeaderSize + imageSize)
        return std::nullopt;

    PhotoImage image;
    try {
        image.block.resize(headerSize + static_cast<std::size_t>(imageSize));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // The file position is now 54, just past these 40 bytes. The read below therefore continues
    // with any larger header's remaining bytes and then the pixels.
    std::memcpy(image.block.data(), head + kFileHeaderSize, 40);
    if (!readAll(fd, image.block.data() + 40, image.block.size() - 40))
        return std::nullopt;
    image.headerSize = headerSize;
    image.width = width;
    image.height = height;
    return image;
}

} // namespace cardreader
