// libWltRS stand-in: the reader vendor's photo decoder as the ID-card reader
// control calls it, for the photo format of our simulated reader
// (PhotoBlock.h). A vendor decoder with the same entry replaces it.
//
//   int GetBmp(const char* wltPath, int mode)
//
// Reads the ".wlt" file (mode 1: reader on a serial port, 2: on USB) and
// writes the picture as an uncompressed 24-bit BMP at the same path with
// ".bmp" for ".wlt". Returns 1 when done; -2 when the path does not end in
// ".wlt", -3 when the file cannot be opened, -4 when it is no photo block,
// -1 when the BMP cannot be written, or the answer the block asks for.

#include "cardreader/wltrs/PhotoBlock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::vector<std::uint8_t> bmpOf(const wltrs::Picture& picture)
{
    const std::uint32_t rowSize = (std::uint32_t(picture.width) * 3 + 3) / 4 * 4;
    const std::uint32_t imageSize = rowSize * std::uint32_t(picture.height);
    std::vector<std::uint8_t> out = {'B', 'M'};
    put32(out, 54 + imageSize);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, std::uint32_t(picture.width));
    put32(out, std::uint32_t(picture.height));
    out.push_back(1);
    out.push_back(0);
    out.push_back(24);
    out.push_back(0);
    put32(out, 0);
    put32(out, imageSize);
    put32(out, 3780); // 96 dpi
    put32(out, 3780);
    put32(out, 0);
    put32(out, 0);
    for (int y = picture.height - 1; y >= 0; --y) {
        const std::uint8_t* row = picture.rgb.data() + std::size_t(y) * std::size_t(picture.width) * 3;
        for (int x = 0; x < picture.width; ++x) {
            out.push_back(row[3 * x + 2]);
            out.push_back(row[3 * x + 1]);
            out.push_back(row[3 * x]);
        }
        out.resize(out.size() + (rowSize - std::uint32_t(picture.width) * 3), 0);
    }
    return out;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && done == bytes.size();
}

} // namespace

extern "C" __attribute__((visibility("default"))) int GetBmp(const char* wltPath, int /*mode*/)
{
    if (!wltPath)
        return -3;
    std::string path = wltPath;
    if (path.size() < 4 || strcasecmp(path.c_str() + path.size() - 4, ".wlt") != 0)
        return -2;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -3;
    std::vector<std::uint8_t> block(wltrs::kMaxBlockSize + 1);
    std::size_t size = 0;
    for (;;) {
        const ssize_t n = ::read(fd, block.data() + size, block.size() - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size += static_cast<std::size_t>(n);
        if (size == block.size())
            break;
    }
    ::close(fd);
    block.resize(size);
    const auto decoded = wltrs::decodePhotoBlock(block);
    if (!decoded)
        return -4;
    if (decoded->decoderAnswer != 0)
        return decoded->decoderAnswer;
    path.replace(path.size() - 4, 4, ".bmp");
    return writeFile(path, bmpOf(decoded->picture)) ? 1 : -1;
}
