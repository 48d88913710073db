// The BMP reader on any bytes, and what follows a successful read.
#include "FuzzSupport.h"

#include "imaging/io/ByteSource.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzimaging::setUpLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    imvertia::MemorySource source(data, size);
    imvertia::CDib image;
    if (image.ReadBmp(source))
        fuzzimaging::exerciseImage(image, size > 0 ? data[size - 1] : 0);
    return 0;
}
