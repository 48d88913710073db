#pragma once

// What both reader fuzz targets check of a parsed card.

#include <cstddef>
#include <cstdint>
#include <span>

namespace fuzzcardreader {

// Splits and parses the data of a base-message reply and checks what must
// hold of the record, the photo and the texts made from them (aborts
// otherwise).
void checkBaseMessage(std::span<const std::uint8_t> data);

[[noreturn]] void fail(const char* what);

} // namespace fuzzcardreader
