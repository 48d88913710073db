// The card photo path on hostile bytes: a file the decoder left as ".bmp"
// (loaded, and when it loads, encoded as JPEG in memory) and a photo block
// as the decoder stand-in reads it.

#include "cardreader/photo/JpegEncode.h"
#include "cardreader/photo/PhotoImage.h"

#include "cardreader/wltrs/PhotoBlock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

char g_scratch[] = "/tmp/fuzz-photo-XXXXXX";

const char* scratchFile()
{
    static const bool made = [] {
        const int fd = ::mkstemp(g_scratch);
        if (fd < 0)
            std::abort();
        ::close(fd);
        std::atexit([] { ::unlink(g_scratch); });
        return true;
    }();
    (void)made;
    return g_scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (const auto block = wltrs::decodePhotoBlock({data, size}); block && block->decoderAnswer == 0) {
        const wltrs::Picture& picture = block->picture;
        if (picture.rgb.size() != std::size_t(picture.width) * std::size_t(picture.height) * 3)
            std::abort();
    }

    FILE* file = std::fopen(scratchFile(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    if (const auto image = cardreader::LoadBmpFile(scratchFile())) {
        if (image->block.size() != image->headerSize + image->rowSize() * std::size_t(image->height))
            std::abort();
        std::vector<std::uint8_t> jpeg;
        cardreader::EncodeDibToJpegBuffer(&jpeg, *image, {}, {});
    }
    return 0;
}
