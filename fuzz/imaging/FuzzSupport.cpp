/*
 * Shared helpers for the imaging fuzz targets. setUpLibrary caps image memory and silences library
 * messages. exerciseImage takes an image that was read and round-trips it through BMP, runs
 * bit-count, dither and format changes on smaller images, then encodes and decodes it as JPEG.
 * Each property that fails goes to fail, which aborts.
 */
#include "FuzzSupport.h"

#include "imaging/dib/BmpFile.h"
#include "imaging/dib/DibConvert.h"
#include "imaging/dib/Dither332.h"
#include "imaging/io/ByteSource.h"
#include "imaging/jpeg/JpegFile.h"
#include "platform/imvertia/imvertia.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzimaging {

using namespace imvertia;

namespace {

// 4 MiB, passed to setMaxImageBytes.
constexpr std::uint64_t kImageBytes = std::uint64_t(4) << 20;
// 2^18 = 262,144 pixels, such as 512×512; larger images skip the conversions.
constexpr std::uint64_t kPixelsToReduce = std::uint64_t(1) << 18;

void quiet(void*, const char*, const char*)
{
}

} // namespace

void fail(const char* what)
{
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

void setUpLibrary()
{
    gdi::setMaxImageBytes(kImageBytes);
    ImvSetMessageHandler(quiet, nullptr);
}

std::vector<std::uint8_t> bmpBytes(CDib& image)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    // buffer and size are final only after fclose. The result is empty when the stream cannot open
    // or WriteBmp does not return 1, and buffer is freed in every case after the stream opens.
    std::FILE* stream = ::open_memstream(&buffer, &size);
    if (!stream)
        return {};
    const bool written = image.WriteBmp(stream) == 1;
    std::fclose(stream);
    std::vector<std::uint8_t> bytes;
    if (written)
        bytes.assign(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

void exerciseImage(CDib& image, std::uint8_t choice)
{
    const GlobalHandle dib = image.GetHandle();
    const std::uint64_t pixels = std::uint64_t(image.GetWidth()) * std::uint64_t(image.GetHeight());

    // What was read writes out and reads back to the same block.
    const std::vector<std::uint8_t> bmp = bmpBytes(image);
    if (bmp.empty())
        fail("a DIB that was read cannot be written");
    MemorySource source(bmp.data(), bmp.size());
    gdi::UniqueGlobal reread(readBmp(source));
    {
        // The braces bound a and b. Only the original's packed size is compared, and the reread
        // block must be exactly that size.
        gdi::GlobalLock a(dib), b(reread.get());
        const auto layout = gdi::inspectPackedDib(a.data(), a.size());
        if (!b || !layout || b.size() != layout->totalBytes()
            || std::memcmp(a.data(), b.data(), layout->totalBytes()) != 0)
            fail("BMP round trip changes the image");
    }

    if (pixels <= kPixelsToReduce) {
        static constexpr int kBitCounts[] = {1, 4, 8, 16, 24, 32};
        // choice % 6 picks the bit count: choice 7 gives 4.
        gdi::UniqueGlobal converted(DibConvertBitCount(dib, kBitCounts[choice % 6], 0));
        if (!converted || DibHandleBitCount(converted.get()) != kBitCounts[choice % 6])
            fail("bit-count change failed");
        gdi::UniqueGlobal dithered(DitherDib332(dib));
        if (!dithered)
            fail("dither failed");
        gdi::UniqueGlobal changed(DibChangeFormat(dib, 8, gdi::CompressionRgb));
        if (!changed)
            fail("format change failed");
    }

    if (image.GetWidth() <= 65500 && image.GetHeight() <= 65500) {
        JpegFile jpeg;
        std::vector<std::uint8_t> out;
        // The low bit of choice is the third argument, and the quality is 50 + choice >> 2, from
        // 50 to 113; choice 7 gives 51.
        if (!jpeg.SaveToMemory(out, &image, choice & 1, 50 + (choice >> 2)))
            fail("a readable image does not encode");
        JpegFile decoded;
        if (!decoded.LoadFromMemory(out.data(), out.size()) || decoded.dib()->GetWidth() != image.GetWidth()
            || decoded.dib()->GetHeight() != image.GetHeight())
            fail("an encoded image does not decode to its size");
    }
}

} // namespace fuzzimaging
