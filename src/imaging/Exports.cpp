// The library's C interface. Each export traps every failure (allocation
// included) and reports it as 0 or a null handle.
#include "platform/imvertia/imvertia.h"

#include "imaging/capture/Capture.h"
#include "imaging/dib/CDib.h"
#include "imaging/dib/PackedDib.h"
#include "imaging/dib/Paint.h"
#include "imaging/gdi/Blit.h"
#include "imaging/io/ByteSource.h"
#include "imaging/jpeg/JpegFile.h"
#include "imaging/jpeg/JpegMessages.h"
#include "platform/files/SaveFile.h"

#include <new>

using namespace imvertia;

namespace {

// These casts only convert the exported opaque handles to the internal handle types; nothing is
// checked here, and validity is left to the functions they are passed to.
GlobalHandle toHandle(ImvGlobal block)
{
    return reinterpret_cast<GlobalHandle>(block);
}
ImvGlobal toExported(GlobalHandle block)
{
    return reinterpret_cast<ImvGlobal>(block);
}
gdi::DcHandle toDc(ImvDC dc)
{
    return reinterpret_cast<gdi::DcHandle>(dc);
}
BitmapHandle toBitmap(ImvBitmap bitmap)
{
    return reinterpret_cast<BitmapHandle>(bitmap);
}
ImvBitmap toExportedBitmap(BitmapHandle bitmap)
{
    return reinterpret_cast<ImvBitmap>(bitmap);
}
PaletteHandle toPalette(ImvPalette palette)
{
    return reinterpret_cast<PaletteHandle>(palette);
}

// The fields are copied in the order left, top, right, bottom, with no normalising of reversed
// edges.
gdi::Rect toRect(const ImvRect& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// Loads a JPEG file and draws it with `draw`; 0 without a context or when
// the file cannot be loaded.
template <class F>
int drawJpeg(const char* path, ImvDC dc, F&& draw)
{
    // A null path or a context unknown to gdi returns 0 before the file is opened.
    if (!path || !gdi::findDc(toDc(dc)))
        return 0;
    JpegFile jpeg;
    if (!jpeg.Load(path) || !jpeg.dib())
        return 0;
    // The image belongs to jpeg, which is destroyed when this returns, so draw must finish with
    // the image before it returns.
    return draw(*jpeg.dib(), toDc(dc));
}

// Runs body and turns any exception into onFailure, whose type is body's return type. It is
// noexcept, so no exception reaches the C caller.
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

// A quality outside 1-100 becomes 75, so 0 or 101 both save at 75. The BMP is read through a
// FileSource, and the result is whatever Save returns.
IMV_API int BmpToJpg(const char* bmpPath, const char* jpgPath, int32_t colour, int32_t quality)
{
    return trapped(
        [&] {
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
        },
        0);
}

// A null dib returns 0 without taking anything over. Otherwise the handle is attached before
// jpgPath is checked, so the block is taken over even when the path is null. quality is passed on
// as given, not replaced by 75 as in BmpToJpg.
IMV_API int DIBToJpg(ImvGlobal dib, const char* jpgPath, int32_t colour, int32_t quality)
{
    return trapped(
        [&] {
            if (!dib)
                return 0;
            CDib image; // takes the handle over and frees it on the way out
            if (!image.AttachHandle(toHandle(dib)) || !jpgPath)
                return 0;
            JpegFile jpeg;
            return jpeg.Save(jpgPath, &image, colour, quality);
        },
        0);
}

// A bitCount other than 1, 4 or 8 means 24, so 16 or 32 write a 24-bit BMP. dib() is used only
// after Load has succeeded.
IMV_API int JpgToBmp(const char* jpgPath, const char* bmpPath, int32_t bitCount)
{
    return trapped(
        [&] {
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
            platform::files::SaveFile file(bmpPath);
            std::string reason;
            // The BMP is written through a SaveFile, and 1 is returned only when commit also
            // succeeds; reason receives the text of a failure but is not passed back.
            if (!file.open(&reason) || !file.stream() || !image.WriteBmp(file.stream()))
                return 0;
            return file.commit(&reason) ? 1 : 0;
        },
        0);
}

// These global-memory calls forward directly to gdi without trapped, turning a bool result into 1
// or 0.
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

// Only bit counts of 1, 4, 8, 16, 24 or 32 and sides from 1 to gdi::kMaxDimension are accepted;
// anything else gives a null handle, for example a 0-wide or 12-bit request.
IMV_API ImvGlobal ImvDibCreate(int32_t width, int32_t height, int32_t bitCount)
{
    return trapped(
        [&] {
            const bool supported =
                bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
            if (!supported || width < 1 || height < 1 || width > gdi::kMaxDimension || height > gdi::kMaxDimension)
                return ImvGlobal{};
            return toExported(createPackedDib(gdi::makeLayout(width, height, std::uint16_t(bitCount)), {}));
        },
        ImvGlobal{});
}

// Forwards the handle to imvertia::DibFree unchanged, outside trapped.
IMV_API void DibFree(ImvGlobal dib)
{
    imvertia::DibFree(toHandle(dib));
}

// The new context's handle is reinterpreted as ImvDC; an exception gives a null one.
IMV_API ImvDC ImvCreateMemoryDC(int32_t width, int32_t height, int32_t bitsPerPixel)
{
    return trapped([&] { return reinterpret_cast<ImvDC>(gdi::createSurfaceDc(width, height, bitsPerPixel)); }, ImvDC{});
}

IMV_API ImvDC ImvGetWindowDC(ImvWindow window)
{
    return trapped([&] { return reinterpret_cast<ImvDC>(gdi::getDisplayDc(window)); }, ImvDC{});
}

IMV_API int ImvDeleteDC(ImvDC dc)
{
    return gdi::deleteDc(toDc(dc)) ? 1 : 0;
}

// out must have room for every pixel readSurface returns for the area. The copy runs before the
// check, but an empty result copies nothing and returns 0.
IMV_API int ImvReadPixels(ImvDC dc, const ImvRect* area, uint32_t* out)
{
    return trapped(
        [&] {
            if (!area || !out)
                return 0;
            const std::vector<std::uint32_t> pixels = gdi::readSurface(toDc(dc), toRect(*area));
            std::copy(pixels.begin(), pixels.end(), out);
            return pixels.empty() ? 0 : 1;
        },
        0);
}

// An unknown or stock bitmap returns 0 and leaves both outputs untouched; either output pointer
// may be null.
IMV_API int ImvGetBitmapSize(ImvBitmap bitmap, int32_t* width, int32_t* height)
{
    const gdi::Bitmap* found = gdi::findBitmap(toBitmap(bitmap));
    if (!found || found->stock)
        return 0;
    if (width)
        *width = found->layout.width;
    if (height)
        *height = found->layout.height;
    return 1;
}

IMV_API int ImvDeleteBitmap(ImvBitmap bitmap)
{
    return gdi::deleteBitmap(toBitmap(bitmap)) ? 1 : 0;
}

IMV_API int ImvDeletePalette(ImvPalette palette)
{
    return gdi::deletePalette(toPalette(palette)) ? 1 : 0;
}

// Null rectangles return 0; the other handles are passed on as converted, and imvertia::PaintDIB
// decides what it accepts.
IMV_API int PaintDIB(ImvDC dc, const ImvRect* destination, ImvGlobal dib, const ImvRect* source, ImvPalette palette,
                     uint32_t rop)
{
    return trapped(
        [&] {
            if (!destination || !source)
                return 0;
            return imvertia::PaintDIB(toDc(dc), toRect(*destination), toHandle(dib), toRect(*source),
                                      toPalette(palette), rop);
        },
        0);
}

// The same checks as PaintDIB, for the dithering painter, which takes no palette.
IMV_API int DitherDisplayDIB(ImvDC dc, const ImvRect* destination, ImvGlobal dib, const ImvRect* source, uint32_t rop)
{
    return trapped(
        [&] {
            if (!destination || !source)
                return 0;
            return imvertia::DitherDisplayDIB(toDc(dc), toRect(*destination), toHandle(dib), toRect(*source), rop);
        },
        0);
}

// The same checks as PaintDIB, for a bitmap handle instead of a DIB.
IMV_API int PaintBitmap(ImvDC dc, const ImvRect* destination, ImvBitmap bitmap, const ImvRect* source,
                        ImvPalette palette, uint32_t rop)
{
    return trapped(
        [&] {
            if (!destination || !source)
                return 0;
            return imvertia::PaintBitmap(toDc(dc), toRect(*destination), toBitmap(bitmap), toRect(*source),
                                         toPalette(palette), rop);
        },
        0);
}

// A source width or height of -1 stands for the image's own size, so -1 on a 640 by 480 JPEG draws
// a 640-wide source; other values are passed as given.
IMV_API int PaintJPG(const char* path, ImvDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                     int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, uint32_t rop)
{
    return trapped(
        [&] {
            return drawJpeg(path, dc, [&](CDib& image, gdi::DcHandle target) {
                const int w = sourceWidth == -1 ? image.GetWidth() : sourceWidth;
                const int h = sourceHeight == -1 ? image.GetHeight() : sourceHeight;
                return image.DrawStretched(target, x, y, width, height, sourceX, sourceY, w, h, rop);
            });
        },
        0);
}

// Draws the whole image at x, y with no scaling.
IMV_API int PaintJPG2(const char* path, ImvDC dc, int32_t x, int32_t y, uint32_t rop)
{
    return trapped(
        [&] {
            return drawJpeg(path, dc, [&](CDib& image, gdi::DcHandle target) { return image.Draw(target, x, y, rop); });
        },
        0);
}

// Draws a width by height part starting at sourceX, sourceY, without stretching parameters for the
// source.
IMV_API int PaintJPG3(const char* path, ImvDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                      int32_t sourceY, uint32_t rop)
{
    return trapped(
        [&] {
            return drawJpeg(path, dc, [&](CDib& image, gdi::DcHandle target) {
                return image.DrawPart(target, x, y, width, height, sourceX, sourceY, rop);
            });
        },
        0);
}

IMV_API int PaintJPG4(const char* path, ImvDC dc, int32_t effect, int32_t x, int32_t y, int32_t step, int32_t delay,
                      uint32_t rop)
{
    return trapped(
        [&] {
            // Arguments that make no effect are refused before the file is read.
            if (effect < 1 || effect > 20 || delay < 0 || (effect != 20 && step < 1))
                return 0;
            return drawJpeg(path, dc, [&](CDib& image, gdi::DcHandle target) {
                return image.ShowEffect(effect, target, x, y, step, delay, rop);
            });
        },
        0);
}

// The optional keeps the converted rectangle alive while its address is passed on; a null area
// passes a null pointer.
IMV_API ImvBitmap CopyScreenToBitmap(const ImvRect* area)
{
    return trapped(
        [&] {
            const std::optional<gdi::Rect> rect = area ? std::optional(toRect(*area)) : std::nullopt;
            return toExportedBitmap(imvertia::CopyScreenToBitmap(rect ? &*rect : nullptr));
        },
        ImvBitmap{});
}

IMV_API ImvBitmap CopyWindowToBitmap(ImvWindow window, int32_t selector)
{
    return trapped([&] { return toExportedBitmap(imvertia::CopyWindowToBitmap(window, selector)); }, ImvBitmap{});
}

// The area is copied into a local rectangle, so the caller's ImvRect is never written, even though
// the parameter is not const.
IMV_API ImvBitmap CopyClientRectToBitmap(ImvWindow window, ImvRect* area)
{
    return trapped(
        [&] {
            if (!area)
                return ImvBitmap{};
            gdi::Rect rect = toRect(*area);
            return toExportedBitmap(imvertia::CopyClientRectToBitmap(window, &rect));
        },
        ImvBitmap{});
}

// The same area handling as CopyScreenToBitmap, returning a DIB block instead of a bitmap.
IMV_API ImvGlobal CopyScreenToDIB(const ImvRect* area)
{
    return trapped(
        [&] {
            const std::optional<gdi::Rect> rect = area ? std::optional(toRect(*area)) : std::nullopt;
            return toExported(imvertia::CopyScreenToDIB(rect ? &*rect : nullptr));
        },
        ImvGlobal{});
}

// The selector is passed on unchanged; Capture keeps only its low 16 bits.
IMV_API ImvGlobal CopyWindowToDIB(ImvWindow window, int32_t selector)
{
    return trapped([&] { return toExported(imvertia::CopyWindowToDIB(window, selector)); }, ImvGlobal{});
}

// As with CopyClientRectToBitmap, a null area gives a null handle and the caller's rectangle is
// only read.
IMV_API ImvGlobal CopyClientRectToDIB(ImvWindow window, ImvRect* area)
{
    return trapped(
        [&] {
            if (!area)
                return ImvGlobal{};
            gdi::Rect rect = toRect(*area);
            return toExported(imvertia::CopyClientRectToDIB(window, &rect));
        },
        ImvGlobal{});
}

// Forwards the handler and its context to setMessageHandler, outside trapped.
IMV_API void ImvSetMessageHandler(ImvMessageHandler handler, void* context)
{
    setMessageHandler(handler, context);
}

} // extern "C"
