#pragma once

#include "cardreader/photo/PhotoImage.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cardreader {

struct JpegParameters {
    int xDensity = 96; // dots per inch; the low 16 bits are used
    int yDensity = 96;
    int quality = 80;
};

// Receives the JPEG library's message when encoding fails.
using JpegErrorSink = std::function<void(const std::string& message)>;

// A growable in-memory file: capacity grows to (needed rounded down to a
// multiple of 65536) + 65536.
class MemoryFile {
public:
    MemoryFile() = default;
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Starts with a buffer of one byte; false when it cannot be had.
    bool open();
    // Copies size x count bytes at the position; returns count, or 0 when
    // nothing was written (no buffer, nothing to write, no memory).
    std::size_t write(const void* data, std::size_t size, std::size_t count) noexcept;
    bool error() const { return !m_buffer || m_size < m_position; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    const std::uint8_t* data() const { return m_buffer; }

private:
    bool grow(std::size_t needed) noexcept;

    std::uint8_t* m_buffer = nullptr;
    std::size_t m_position = 0;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// Encodes the photo as a baseline JPEG (RGB, three components, the given
// quality and densities in dots per inch) into file. 144, or 247 when the
// photo is not 24-bit with a width and height or the library fails; the
// library's message then goes to onError.
int EncodeDibToJpeg(MemoryFile& file, const PhotoImage& image, const JpegParameters& parameters,
                    const JpegErrorSink& onError);

// The same into *jpeg: 144, 245 when the memory file cannot get its first
// buffer, or 247 (also for an empty result).
int EncodeDibToJpegBuffer(std::vector<std::uint8_t>* jpeg, const PhotoImage& image, const JpegParameters& parameters,
                          const JpegErrorSink& onError);

} // namespace cardreader
