#pragma once

// For fuzz targets whose reader takes a path: each input is written to a
// file of the given name in a folder of this process, removed at exit.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzfile {

// The folder, made on first use (aborts when it cannot be made).
const std::string& folder();

// Writes the input to folder()/name and returns the file's path.
std::string write(const std::string& name, const std::uint8_t* data, std::size_t size);

} // namespace fuzzfile
