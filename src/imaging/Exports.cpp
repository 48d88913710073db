// The library's C interface. Each export traps every failure (allocation
// included) and reports it as 0 or a null handle.
#include "imaging/include/imvertia.h"

#include "imaging/dib/CDib.h"
#include "imaging/dib/PackedDib.h"
#include "imaging/io/AtomicFile.h"
#include "imaging/io/ByteSource.h"
#include "imaging/jpeg/JpegFile.h"
#include "imaging/jpeg/JpegMessages.h"

#include <new>

using namespace imvertia;

namespace {

GlobalHandle toHandle(ImvGlobal block) { return reinterpret_cast<GlobalHandle>(block); }
ImvGlobal toExported(GlobalHandle block) { return reinterpret_cast<ImvGlobal>(block); }

template <class F>
auto trapped(F&& body, decltype(body()) onFailure) noexcept -> decltype(body())
{
    try {
        return body();
    } catch (...) {
        return onFailure;
    }
}

} // namespace

extern "C" {

IMV_API int BmpToJpg(const char* bmpPath, const char* jpgPath, int32_t colour, int32_t quality)
{
    return trapped([&] {
        if (!bmpPath || !jpgPath)
            return 0;
        const int q = (quality < 1 || quality > 100) ? 75 : quality;
        const std::unique_ptr<FileSource> source = FileSource::open(bmpPath);
        if (!source)
            return 0;
        CDib image;
        if (!image.ReadBmp(*source))
            return 0;
        JpegFile jpeg;
        return jpeg.Save(jpgPath, &image, colour, q);
    }, 0);
}

IMV_API int DIBToJpg(ImvGlobal dib, const char* jpgPath, int32_t colour, int32_t quality)
{
    return trapped([&] {
        if (!dib)
            return 0;
        CDib image; // takes the handle over and frees it on the way out
        if (!image.AttachHandle(toHandle(dib)) || !jpgPath)
            return 0;
        JpegFile jpeg;
        return jpeg.Save(jpgPath, &image, colour, quality);
    }, 0);
}

IMV_API int JpgToBmp(const char* jpgPath, const char* bmpPath, int32_t bitCount)
{
    return trapped([&] {
        if (!jpgPath || !bmpPath)
            return 0;
        JpegFile jpeg;
        if (!jpeg.Load(jpgPath))
            return 0;
        CDib& image = *jpeg.dib();
        const int bits = (bitCount == 1 || bitCount == 4 || bitCount == 8) ? bitCount : 24;
        // An image that cannot be reduced is written with 24 bits.
        if (bits != 24)
            image.ChangeBitCount(bits);
        AtomicFile file(bmpPath);
        if (!file.open() || !image.WriteBmp(file.stream()))
            return 0;
        return file.commit() ? 1 : 0;
    }, 0);
}

IMV_API ImvGlobal ImvGlobalAlloc(size_t bytes)
{
    return toExported(gdi::globalAlloc(bytes));
}

IMV_API void* ImvGlobalLock(ImvGlobal block)
{
    return gdi::globalLock(toHandle(block));
}

IMV_API int ImvGlobalUnlock(ImvGlobal block)
{
    return gdi::globalUnlock(toHandle(block)) ? 1 : 0;
}

IMV_API size_t ImvGlobalSize(ImvGlobal block)
{
    return gdi::globalSize(toHandle(block));
}

IMV_API int ImvGlobalFree(ImvGlobal block)
{
    return gdi::globalFree(toHandle(block)) ? 1 : 0;
}

IMV_API ImvGlobal ImvDibCreate(int32_t width, int32_t height, int32_t bitCount)
{
    return trapped([&] {
        const bool supported = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24
            || bitCount == 32;
        if (!supported || width < 1 || height < 1 || width > gdi::kMaxDimension || height > gdi::kMaxDimension)
            return ImvGlobal{};
        return toExported(createPackedDib(gdi::makeLayout(width, height, std::uint16_t(bitCount)), {}));
    }, ImvGlobal{});
}

IMV_API void DibFree(ImvGlobal dib)
{
    imvertia::DibFree(toHandle(dib));
}

IMV_API void ImvSetMessageHandler(ImvMessageHandler handler, void* context)
{
    setMessageHandler(handler, context);
}

} // extern "C"
