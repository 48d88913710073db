/*
 * Encodes a 24-bit bottom-up DIB photo as JPEG through libjpeg and gathers the output in a
 * growable in-memory file. The compressor writes through a block destination whose full blocks go
 * to writeToFile, which appends them to the MemoryFile. EncodeDibToJpegBuffer opens that file,
 * runs the encoder and copies the finished bytes into a vector. Library errors leave through
 * JpegErrorExit, which hands the message to the caller's sink and longjmps back into
 * EncodeDibToJpeg, where the recovery branch frees the compressor, row and destination buffer.
 */
#include "cardreader/photo/JpegEncode.h"

#include "cardreader/protocol/ResultCodes.h"
#include "platform/jpeg/BlockDestination.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace cardreader {

namespace {

constexpr std::size_t kGrowStep = 65536;
constexpr std::size_t kDestinationSize = 4096;

// base must stay the first member: libjpeg hands back only the jpeg_error_mgr pointer, and
// JpegErrorExit casts it to the whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf recovery;
    const JpegErrorSink* sink;
};

// Gives the library's message to the sink and jumps back into the encoder.
[[noreturn]] void JpegErrorExit(j_common_ptr compressor)
{
    auto* manager = reinterpret_cast<ErrorManager*>(compressor->err);
    char message[JMSG_LENGTH_MAX] = {};
    (*compressor->err->format_message)(compressor, message);
    // An empty std::function is not called, so a caller may pass no sink.
    if (manager->sink && *manager->sink) {
        try {
            (*manager->sink)(message);
        } catch (...) {
            // The jump back must happen whatever the sink does.
        }
    }
    // Returns into the setjmp in EncodeDibToJpeg with value 1, which selects its cleanup branch.
    std::longjmp(manager->recovery, 1);
}

// The destination's blocks go into the memory file.
bool writeToFile(void* context, const std::uint8_t* data, std::size_t size)
{
    auto* file = static_cast<MemoryFile*>(context);
    // A block counts as written only when every byte went in, so a short write stops the
    // destination.
    return file->write(data, 1, size) == size && !file->error();
}

// Reads a little-endian signed 32-bit field, as BMP headers store width and height.
std::int32_t s32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
                                     | std::uint32_t(p[3]) << 24);
}

} // namespace

MemoryFile::~MemoryFile()
{
    std::free(m_buffer);
}

bool MemoryFile::open()
{
    std::free(m_buffer);
    // A one-byte buffer marks the file as open: write returns 0 while m_buffer is null.
    m_buffer = static_cast<std::uint8_t*>(std::malloc(1));
    m_position = m_size = 0;
    m_capacity = m_buffer ? 1 : 0;
    return m_buffer != nullptr;
}

bool MemoryFile::grow(std::size_t needed) noexcept
{
    // Rounds down to a multiple of 65536 and adds one step, so the result always exceeds needed:
    // 70000 gives 131072, and 65536 also gives 131072.
    const std::size_t capacity = needed / kGrowStep * kGrowStep + kGrowStep;
    auto* buffer = static_cast<std::uint8_t*>(std::realloc(m_buffer, capacity));
    if (!buffer)
        return false;
    m_buffer = buffer;
    m_capacity = capacity;
    return true;
}

std::size_t MemoryFile::write(const void* data, std::size_t size, std::size_t count) noexcept
{
    if (!m_buffer || !data || size == 0 || count == 0 || count > SIZE_MAX / size)
        return 0;
    const std::size_t bytes = size * count;
    // Keeps m_position + bytes, and the extra step grow adds to it, from overflowing size_t.
    if (bytes > SIZE_MAX - kGrowStep - m_position)
        return 0;
    if (m_position + bytes > m_capacity && !grow(m_position + bytes))
        return 0;
    std::memcpy(m_buffer + m_position, data, bytes);
    m_position += bytes;
    // Size tracks the furthest byte written.
    if (m_position > m_size)
        m_size = m_position;
    return count;
}

int EncodeDibToJpeg(MemoryFile& file, const PhotoImage& image, const JpegParameters& parameters,
                    const JpegErrorSink& onError)
{
    if (image.block.size() < 40 || image.headerSize < 40)
        return kJpegFailed;
    const std::uint8_t* header = image.header();
    const std::int32_t width = s32(header + 4);
    const std::int32_t height = s32(header + 8);
    // The header must agree with image.width and image.height, because rowSize() and the pixel
    // loop use the image's fields.
    const int bitCount = header[14] | header[15] << 8;
    if (bitCount != 24 || width <= 0 || height <= 0 || width != image.width || height != image.height)
        return kJpegFailed;

    // Nothing below holds a destructor: the error exit jumps back here.
    jpeg_compress_struct compressor{};
    ErrorManager errors{};
    platform::jpeg::BlockDestination destination{};
    auto* buffer = static_cast<JOCTET*>(std::malloc(kDestinationSize));
    // volatile because row is set after setjmp and read in the recovery branch; otherwise its
    // value after the longjmp is indeterminate.
    JSAMPLE* volatile row = nullptr;
    if (!buffer)
        return kJpegFailed;
    compressor.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JpegErrorExit;
    errors.sink = &onError;
    if (setjmp(errors.recovery)) {
        jpeg_destroy_compress(&compressor);
        std::free(row);
        std::free(buffer);
        return kJpegFailed;
    }

    jpeg_create_compress(&compressor);
    platform::jpeg::useBlockDestination(&compressor, &destination, buffer, kDestinationSize, writeToFile, &file);

    compressor.image_width = static_cast<JDIMENSION>(width);
    compressor.image_height = static_cast<JDIMENSION>(height);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, parameters.quality, TRUE);
    // A density unit of 1 means dots per inch in the JFIF header.
    compressor.density_unit = 1;
    compressor.X_density = static_cast<UINT16>(parameters.xDensity & 0xFFFF);
    compressor.Y_density = static_cast<UINT16>(parameters.yDensity & 0xFFFF);
    jpeg_start_compress(&compressor, TRUE);

    const std::size_t rowSize = image.rowSize();
    row = static_cast<JSAMPLE*>(std::malloc(rowSize));
    if (row) {
        // Stored rows run bottom-first, so walking y down from height - 1 hands the library its
        // rows top-first.
        for (std::int32_t y = height - 1; y >= 0; --y) {
            const std::uint8_t* source = image.pixels() + static_cast<std::size_t>(y) * rowSize;
            for (std::int32_t x = 0; x < width; ++x) {
                // Swaps blue and red: the DIB stores BGR and the compressor takes RGB.
                row[3 * x] = source[3 * x + 2];
                row[3 * x + 1] = source[3 * x + 1];
                row[3 * x + 2] = source[3 * x];
            }
            JSAMPROW rows[1] = {row};
            jpeg_write_scanlines(&compressor, rows, 1);
        }
    }
    // Without a row buffer no line was written, and finishing fails
    // through the error exit.
    jpeg_finish_compress(&compressor);
    std::free(row);
    jpeg_destroy_compress(&compressor);
    std::free(buffer);
    return kSuccess;
}

int EncodeDibToJpegBuffer(std::vector<std::uint8_t>* jpeg, const PhotoImage& image, const JpegParameters& parameters,
                          const JpegErrorSink& onError)
{
    MemoryFile file;
    if (!file.open())
        return kOutOfMemory;
    const int status = EncodeDibToJpeg(file, image, parameters, onError);
    if (status != kSuccess)
        return status;
    if (file.size() == 0)
        return kJpegFailed;
    // Copies the encoded bytes; the MemoryFile frees its own buffer when it goes out of scope.
    jpeg->assign(file.data(), file.data() + file.size());
    return kSuccess;
}

} // namespace cardreader
