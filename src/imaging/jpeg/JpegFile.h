#pragma once

#include "imaging/dib/CDib.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace imvertia {

// The JPEG side of a conversion: decodes a JPEG into a 24-bit CDib and
// encodes a CDib as a baseline colour or grayscale JPEG. Rows go between
// libjpeg and the bottom-up blue-green-red DIB rows directly, without
// intermediate buffers. libjpeg's first warning of an operation and its
// fatal errors go to the message handler; a fatal error ends the operation
// with 0.
class JpegFile {
public:
    // 1 with dib() holding a new 24-bit bottom-up image, or 0 (the previous
    // image stays). CMYK and YCCK JPEGs are refused.
    int Load(const std::string& path);
    int LoadFromMemory(const std::uint8_t* data, std::size_t size);

    // Encodes `dib` (or the loaded image when null). Images of another bit
    // count than 24 are converted on a copy first. The file appears only when
    // it was written whole.
    int Save(const std::string& path, CDib* dib, int colour, int quality);
    int SaveToMemory(std::vector<std::uint8_t>& out, CDib* dib, int colour, int quality);

    CDib* dib() const { return m_pDib.get(); }
    const std::string& error() const { return m_strError; }

private:
    struct Source;
    int load(const Source& source);
    // Writes to the file at `path`, or into `memory` when no path is given.
    int save(CDib* dib, int colour, int quality, const std::string* path, std::vector<std::uint8_t>* memory);

    std::string m_strError = "No Error";
    std::unique_ptr<CDib> m_pDib;
};

// The gray of a pixel: 0.587 × green + 0.299 × red + 0.114 × blue in double
// precision, added in that order, truncated.
std::uint8_t grayOf(unsigned red, unsigned green, unsigned blue);

} // namespace imvertia
