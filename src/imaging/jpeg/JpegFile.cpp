/*
 * Converts between JPEG data and packed DIBs with libjpeg. Loading decodes a file or a memory
 * buffer straight into a new bottom-up 24-bit packed DIB, which becomes m_pDib. Saving takes the
 * given CDib or m_pDib and encodes a 24-bit copy when the bit count differs. The result goes to a
 * vector, or through SaveFile, which is committed only after the encoder has finished. libjpeg's
 * fatal errors longjmp back to the setjmp in decodeJpeg or encodeJpeg, which destroy the library
 * state and fail; its messages go to reportMessage.
 */
#include "imaging/jpeg/JpegFile.h"

#include "imaging/dib/DibConvert.h"
#include "imaging/jpeg/JpegMessages.h"
#include "platform/files/SaveFile.h"
#include "platform/jpeg/BlockDestination.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>

namespace imvertia {

// Either file is set, or data and size describe a buffer.
struct JpegFile::Source {
    std::FILE* file = nullptr;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

namespace {

// libjpeg gets rows in batches; it takes what it needs per call.
constexpr JDIMENSION kRowBatch = 16;

// pub comes first, so libjpeg's err pointer can be cast back to the whole struct to reach
// recovery.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf recovery;
};

// libjpeg's error exit: report, then back to the operation's recovery point.
[[noreturn]] void OnFatalError(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    reportMessage(kJpegFatalTitle, text);
    // libjpeg must not continue after its error exit, so control never returns to it.
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->recovery, 1);
}

// libjpeg's message output; its standard handling calls this for the first
// warning of an operation only.
void ShowJpegWarning(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    reportMessage(kJpegWarningTitle, text);
}

jpeg_error_mgr* installErrorManager(ErrorManager& manager)
{
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = OnFatalError;
    manager.pub.output_message = ShowJpegWarning;
    return &manager.pub;
}

std::string formatted(const char* format, const std::string& path)
{
    // A path longer than the buffer is cut off by snprintf.
    char text[4096];
    std::snprintf(text, sizeof text, format, path.c_str());
    return text;
}

// Decodes straight into the rows of a new bottom-up 24-bit packed DIB.
// No object with a destructor lives across the recovery point.
GlobalHandle decodeJpeg(std::FILE* file, const std::uint8_t* data, std::size_t size, bool* outOfMemory)
{
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    cinfo.err = installErrorManager(errors);
    // Declared volatile so that the value stored after setjmp is still valid when longjmp returns
    // here, where it is freed.
    volatile GlobalHandle block = 0;
    if (setjmp(errors.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        gdi::globalFree(block);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    // Coefficient buffers of multi-scan files count against the image cap too.
    cinfo.mem->max_memory_to_use = long(std::min<std::uint64_t>(gdi::maxImageBytes(), LONG_MAX));
    if (file)
        jpeg_stdio_src(&cinfo, file);
    else
        jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    // CMYK and YCCK, and component counts other than 1 or 3, are refused without setting
    // outOfMemory.
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK
        || (cinfo.num_components != 1 && cinfo.num_components != 3)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    // Asks for B,G,R byte triples, the byte order of a 24-bit DIB row, so scanlines are written
    // with no further conversion.
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_calc_output_dimensions(&cinfo);
    const DibLayout layout = gdi::makeLayout(std::int32_t(cinfo.output_width), std::int32_t(cinfo.output_height), 24);
    // An image past the cap counts as out of memory, just like a failed allocation.
    if (layout.imageBytes <= gdi::maxImageBytes())
        block = createPackedDib(layout, {});
    if (!block) {
        *outOfMemory = true;
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    std::uint8_t* const bits = gdi::globalLock(block) + layout.bitsOffset();

    jpeg_start_decompress(&cinfo);
    JSAMPROW rows[kRowBatch];
    const JDIMENSION height = cinfo.output_height;
    // jpeg_read_scanlines may deliver fewer rows than asked, so each pass restarts from
    // output_scanline.
    while (cinfo.output_scanline < height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min(kRowBatch, height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = bits + std::uint64_t(height - 1 - (first + i)) * layout.rowBytes;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    gdi::globalUnlock(block);
    return block;
}

// The compressed bytes of a JPEG made in memory, a destination block at a time.
bool appendBlock(void* context, const std::uint8_t* data, std::size_t size)
{
    auto* memory = static_cast<std::vector<std::uint8_t>*>(context);
    try {
        memory->insert(memory->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        return false; // the library's error exit ends the encoding
    }
    return true;
}

// Encodes the rows of a 24-bit DIB, top row first, straight from the DIB.
bool encodeJpeg(std::FILE* file, std::vector<std::uint8_t>* memory, const DibView& image, bool colour, int quality,
                std::uint8_t* grayRows)
{
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    // Used only for memory output: block is the buffer that libjpeg fills, and each full buffer is
    // passed to appendBlock.
    platform::jpeg::BlockDestination destination{};
    JOCTET block[4096];
    cinfo.err = installErrorManager(errors);
    if (setjmp(errors.recovery)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    if (file)
        jpeg_stdio_dest(&cinfo, file);
    else
        platform::jpeg::useBlockDestination(&cinfo, &destination, block, sizeof block, appendBlock, memory);
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    // Grayscale output feeds one byte per pixel from grayRows; colour output feeds the DIB's B,G,R
    // rows directly.
    cinfo.input_components = colour ? 3 : 1;
    cinfo.in_color_space = colour ? JCS_EXT_BGR : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);

    JSAMPROW rows[kRowBatch];
    const JDIMENSION height = cinfo.image_height;
    const std::size_t width = cinfo.image_width;
    while (cinfo.next_scanline < height) {
        const JDIMENSION first = cinfo.next_scanline;
        const JDIMENSION count = std::min(kRowBatch, height - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            // libjpeg only reads input rows.
            auto* source = const_cast<std::uint8_t*>(image.row(int(height - 1 - (first + i))));
            if (colour) {
                rows[i] = source;
                continue;
            }
            // Batch slot i uses row i of grayRows, which holds kRowBatch rows of width bytes;
            // libjpeg has consumed a batch before the next one reuses the slots.
            std::uint8_t* gray = grayRows + i * width;
            for (std::size_t x = 0; x < width; ++x)
                gray[x] = grayOf(source[3 * x + 2], source[3 * x + 1], source[3 * x]);
            rows[i] = gray;
        }
        jpeg_write_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

std::uint8_t grayOf(unsigned red, unsigned green, unsigned blue)
{
    // A weighted sum, truncated to an integer: pure red 255 gives 0.299 * 255 = 76.245, which
    // becomes 76.
    return std::uint8_t(0.587 * green + 0.299 * red + 0.114 * blue);
}

int JpegFile::Load(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        // Among load failures, only this one and running out of memory set m_strError; the others
        // leave it as it was.
        m_strError = formatted("JPEG :\nCan't open %s\n", path);
        return 0;
    }
    const int result = load(Source{file, nullptr, 0});
    std::fclose(file);
    return result;
}

int JpegFile::LoadFromMemory(const std::uint8_t* data, std::size_t size)
{
    // Null or empty input fails without a message.
    if (!data || size == 0)
        return 0;
    return load(Source{nullptr, data, size});
}

int JpegFile::load(const Source& source)
{
    bool outOfMemory = false;
    // UniqueGlobal owns the block until CDib takes it over.
    gdi::UniqueGlobal block(decodeJpeg(source.file, source.data, source.size, &outOfMemory));
    if (outOfMemory)
        m_strError = "JpegFile :\nOut of memory";
    if (!block)
        return 0;
    auto image = std::make_unique<CDib>();
    if (!image->AttachHandle(block.release()))
        return 0;
    // m_pDib changes only on success, so a failed load keeps the previous image.
    m_pDib = std::move(image);
    return 1;
}

int JpegFile::Save(const std::string& path, CDib* dib, int colour, int quality)
{
    return save(dib, colour, quality, &path, nullptr);
}

int JpegFile::SaveToMemory(std::vector<std::uint8_t>& out, CDib* dib, int colour, int quality)
{
    return save(dib, colour, quality, nullptr, &out);
}

int JpegFile::save(CDib* dib, int colour, int quality, const std::string* path, std::vector<std::uint8_t>* memory)
{
    // A null dib means the loaded image.
    CDib* image = dib ? dib : m_pDib.get();
    if (!image || image->IsEmpty())
        return 0;
    // Other bit counts are encoded from a 24-bit copy; the image stays as it is.
    gdi::UniqueGlobal converted;
    GlobalHandle handle = image->GetHandle();
    if (image->GetBitCount() != 24) {
        converted.reset(DibConvertBitCount(handle, 24, 0));
        if (!converted)
            return 0;
        handle = converted.get();
    }
    LockedDib pixels(handle);
    if (!pixels.valid())
        return 0;
    const DibView view = pixels.view();
    // Grayscale needs one batch of width-byte rows; colour needs none.
    std::vector<std::uint8_t> grayRows(colour ? 0 : std::size_t(view.width()) * kRowBatch);

    if (!path) {
        // The vector is emptied before encoding and again on failure, so it never keeps a partial
        // JPEG.
        memory->clear();
        const bool encoded = encodeJpeg(nullptr, memory, view, colour != 0, quality, grayRows.data());
        if (!encoded)
            memory->clear();
        return encoded ? 1 : 0;
    }
    platform::files::SaveFile file(*path);
    std::string reason;
    if (!file.open(&reason) || !file.stream()) {
        m_strError = formatted("JpegFile :\nCan't open %s\n", *path);
        return 0;
    }
    // An encoder failure returns before commit is reached.
    if (!encodeJpeg(file.stream(), nullptr, view, colour != 0, quality, grayRows.data()))
        return 0;
    return file.commit(&reason) ? 1 : 0;
}

} // namespace imvertia
