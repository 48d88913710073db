// JPEG decoding on any bytes, and what JpgToBmp and BmpToJpg do with the image.
#include "FuzzSupport.h"

#include "imaging/jpeg/JpegFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzimaging::setUpLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    imvertia::JpegFile jpeg;
    if (!jpeg.LoadFromMemory(data, size))
        return 0;
    imvertia::CDib& image = *jpeg.dib();
    if (image.GetBitCount() != 24)
        fuzzimaging::fail("a decoded JPEG is not 24 bits");
    fuzzimaging::exerciseImage(image, size > 0 ? data[size / 2] : 0);
    return 0;
}
