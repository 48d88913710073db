#pragma once

// What both image-library fuzz targets share.

#include "imaging/dib/CDib.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzimaging {

// Small images keep every input fast; libjpeg's messages are dropped.
void setUpLibrary();

// Writes the image as a BMP into memory; empty when the write fails.
std::vector<std::uint8_t> bmpBytes(imvertia::CDib& image);

// Runs the reductions and conversions that follow a read, each on its own
// copy, and checks what must hold afterwards (aborts otherwise).
void exerciseImage(imvertia::CDib& image, std::uint8_t choice);

// Aborts with a message: a property of the library does not hold.
[[noreturn]] void fail(const char* what);

} // namespace fuzzimaging
