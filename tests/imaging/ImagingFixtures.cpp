/*
 * Makes and inspects small image files for tests. A Picture gives the colour of each pixel.
 * makeBmp renders a picture into BMP bytes, taking every header field from a BmpShape so that
 * tests can build malformed files on purpose. makeBmpOfDepth fills in a shape, including a colour
 * table collected from the picture. parseBmp reads back only files with a 40-byte header at 24
 * bits or at 8 bits and fewer, with rows bottom first. The file helpers and jpegComponents give
 * tests raw bytes to check.
 */
#include "imaging/ImagingFixtures.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace imagingtest {

namespace {

// Little-endian, low byte first, as the BMP format stores multi-byte fields.
void put16(Bytes& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t get32(const Bytes& b, size_t at)
{
    // The top byte is widened to uint32_t before the 24-bit shift, so a byte of 0x80 or more does
    // not overflow the int that uint8_t promotes to.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint16_t get16(const Bytes& b, size_t at)
{
    return uint16_t(b[at] | (b[at + 1] << 8));
}

uint32_t pack(uint32_t colour, uint32_t mask)
{
    // Inverse of shifting a channel of popcount(mask) bits up to 8 bits. An
    // empty mask keeps no bits of the channel.
    if (mask == 0)
        return 0;
    const int shift = __builtin_ctz(mask);
    const int bits = __builtin_popcount(mask);
    // Example: 248 into the 5-bit mask 0x7C00 gives shift 10 and 248 >> 3 = 31, so 0x7C00; into
    // the 6-bit mask 0x07E0 it gives 248 >> 2 = 62, shifted by 5; masks wider than 8 bits move the
    // value up instead.
    const uint32_t value = bits <= 8 ? colour >> (8 - bits) : colour << (bits - 8);
    return (value << shift) & mask;
}

} // namespace

Picture fewColourPicture()
{
    return [](int x, int y) {
        // Red steps every 4 columns and green every 4 rows, and blue steps along diagonals every
        // 8, each through the levels 0, 80, 160 and 240.
        const unsigned r = unsigned((x / 4) % 4) * 80;
        const unsigned g = unsigned((y / 4) % 4) * 80;
        const unsigned b = unsigned(((x + y) / 8) % 4) * 80;
        return rgb(r, g, b);
    };
}

Picture photoPicture()
{
    return [](int x, int y) {
        // The shift keeps the top five bits of the mixed value, so the noise lies between 0 and 31
        // and is added to two channels before they wrap at 255.
        const uint32_t noise = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 2246822519u) >> 27;
        return rgb((x * 3 + noise) & 255, (y * 2 + x) & 255, (255 - y + noise) & 255);
    };
}

Bytes makeBmp(const BmpShape& shape, const Picture& picture)
{
    const int height = shape.height < 0 ? -shape.height : shape.height;
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, and (120 + 31) /
    // 32 * 4 = 16 bytes. A negative width is treated as 0, which gives empty rows.
    const uint64_t rowBytes = ((uint64_t(shape.bitCount) * uint64_t(std::max(shape.width, 0)) + 31) / 32) * 4;
    std::map<uint32_t, uint32_t> indexOf;
    for (size_t i = 0; i < shape.colours.size(); ++i)
        indexOf.emplace(shape.colours[i], uint32_t(i));
    // Without explicit masks, 16 bits uses 5-5-5 and 32 bits uses 8-8-8 in the usual red, green,
    // blue order.
    const std::vector<uint32_t> masks = !shape.masks.empty() ? shape.masks
        : shape.bitCount == 16                               ? std::vector<uint32_t>{0x7C00, 0x03E0, 0x001F}
                                                             : std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF};

    Bytes pixels;
    for (int stored = 0; stored < height; ++stored) {
        // A positive height stores the bottom row first, so stored row 0 holds picture row height
        // - 1.
        const int y = shape.height < 0 ? stored : height - 1 - stored; // top-row index
        Bytes row(rowBytes, 0);
        for (int x = 0; x < shape.width; ++x) {
            const uint32_t c = picture(x, y);
            switch (shape.bitCount) {
            case 1:
            case 4:
            case 8: {
                const auto found = indexOf.find(c);
                // A colour that is not in the table is written as index 0.
                const uint32_t index = found == indexOf.end() ? 0 : found->second;
                const int perByte = 8 / shape.bitCount;
                // The leftmost pixel takes the highest bits. At 4 bits, x = 3 goes to byte 1 with
                // shift 8 - 4 * 2 = 0, the low nibble.
                row[x / perByte] |= uint8_t(index << (8 - shape.bitCount * (x % perByte + 1)));
                break;
            }
            case 16: {
                const uint32_t v =
                    pack((c >> 16) & 255, masks[0]) | pack((c >> 8) & 255, masks[1]) | pack(c & 255, masks[2]);
                row[2 * x] = uint8_t(v);
                row[2 * x + 1] = uint8_t(v >> 8);
                break;
            }
            case 24:
                row[3 * x] = uint8_t(c);
                row[3 * x + 1] = uint8_t(c >> 8);
                row[3 * x + 2] = uint8_t(c >> 16);
                break;
            case 32: {
                const uint32_t v =
                    pack((c >> 16) & 255, masks[0]) | pack((c >> 8) & 255, masks[1]) | pack(c & 255, masks[2]);
                for (int i = 0; i < 4; ++i)
                    row[4 * x + i] = uint8_t(v >> (8 * i));
                break;
            }
            default:
                // Other bit counts, such as 0, 2 or 48, leave each row zeroed at its computed
                // size, so refusal tests still get pixel bytes.
                break;
            }
        }
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    // A negative delta trims the data but never below empty; a positive one appends zeros.
    if (shape.pixelBytesDelta < 0)
        pixels.resize(size_t(std::max<int64_t>(0, int64_t(pixels.size()) + shape.pixelBytesDelta)));
    else
        pixels.resize(pixels.size() + size_t(shape.pixelBytesDelta), 0);

    Bytes header;
    // The 12-byte core header has only 16-bit width, height, planes and bit count.
    if (shape.headerSize == 12) {
        put32(header, 12);
        put16(header, uint16_t(shape.width));
        put16(header, uint16_t(shape.height));
        put16(header, shape.planes);
        put16(header, shape.bitCount);
    } else {
        put32(header, shape.headerSize);
        put32(header, uint32_t(shape.width));
        put32(header, uint32_t(shape.height));
        put16(header, shape.planes);
        put16(header, shape.bitCount);
        put32(header, shape.compression);
        put32(header, shape.sizeImage);
        // Resolution and important-colour fields are always written as 0.
        put32(header, 0);
        put32(header, 0);
        put32(header, shape.clrUsed);
        put32(header, 0);
        // A header size above 40 is padded with zeros to that size; any other size below 40 still
        // gets all 40 bytes.
        header.resize(std::max<size_t>(header.size(), shape.headerSize), 0);
    }
    // Bit-field masks go straight after the header and before any colour table.
    if (!shape.masks.empty())
        for (uint32_t m : shape.masks)
            put32(header, m);
    for (uint32_t c : shape.colours) {
        header.push_back(uint8_t(c));
        header.push_back(uint8_t(c >> 8));
        header.push_back(uint8_t(c >> 16));
        // Core-header tables use 3-byte blue-green-red entries; the others add a reserved zero
        // byte.
        if (shape.headerSize != 12)
            header.push_back(0);
    }
    // The gap is filled with a non-zero byte, so a reader that starts the pixels too early reads
    // visibly wrong data.
    header.resize(header.size() + shape.gap, 0xEE);

    Bytes file{'B', 'M'};
    // The size field counts the 14-byte file header, the info header with its table, masks and
    // gap, and the pixel bytes.
    put32(file, uint32_t(14 + header.size() + pixels.size()));
    put32(file, 0);
    // Without an override, the offset points exactly where the pixels begin; tests set offBits to
    // point elsewhere.
    put32(file, shape.offBits.value_or(uint32_t(14 + header.size())));
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

Bytes makeBmpOfDepth(int width, int height, int bitCount, const Picture& picture)
{
    BmpShape shape;
    shape.width = width;
    shape.height = height;
    shape.bitCount = uint16_t(bitCount);
    if (bitCount <= 8) {
        // Colours are collected in first-seen order, scanning rows from the top and left to right,
        // so table positions follow that order.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (std::find(shape.colours.begin(), shape.colours.end(), picture(x, y)) == shape.colours.end())
                    shape.colours.push_back(picture(x, y));
        if (shape.colours.size() > (1u << bitCount))
            throw std::logic_error("picture has too many colours for the bit count");
        // Padding to 2^bitCount entries keeps the table consistent with the clrUsed of 0 that the
        // shape leaves.
        shape.colours.resize(size_t(1) << bitCount, 0); // the full table that a colour count of 0 implies
    }
    return makeBmp(shape, picture);
}

TempDir::TempDir()
    : TempFolder("imvertia-test")
{
}

std::vector<std::string> TempDir::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path()))
        names.push_back(entry.path().filename().string());
    // Sorting makes the result independent of the order in which the directory lists its entries.
    std::sort(names.begin(), names.end());
    return names;
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

int jpegComponents(const Bytes& jpeg)
{
    // Searches for the FF C0 frame marker after the 2-byte start marker. The component count
    // follows 9 bytes after the marker: 2 marker bytes, 2 length bytes, 1 precision byte, 2 height
    // bytes and 2 width bytes. Other frame types give 0.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
            return jpeg[i + 9];
    return 0;
}

std::optional<BmpImage> parseBmp(const Bytes& file)
{
    // Only a 40-byte info header is recognised, so the table always starts at byte 54.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || get32(file, 14) != 40)
        return std::nullopt;
    BmpImage image;
    image.width = int(get32(file, 18));
    image.height = int(get32(file, 22));
    image.bitCount = get16(file, 28);
    const uint32_t clrUsed = get32(file, 46);
    const uint32_t offBits = get32(file, 10);
    // clrUsed wins when set; otherwise 8 bits and fewer imply a full 2^bitCount table, and deeper
    // images have none.
    const size_t count = clrUsed ? clrUsed : (image.bitCount <= 8 ? 1u << image.bitCount : 0);
    for (size_t i = 0; i < count; ++i)
        image.colours.push_back(rgb(file[54 + 4 * i + 2], file[54 + 4 * i + 1], file[54 + 4 * i]));
    const size_t rowBytes = ((size_t(image.bitCount) * size_t(image.width) + 31) / 32) * 4;
    // Files whose pixel rows would run past the end are refused.
    if (offBits + rowBytes * size_t(image.height) > file.size())
        return std::nullopt;
    for (int y = 0; y < image.height; ++y) {
        // Rows are taken as bottom first: top row y is stored row height - 1 - y.
        const uint8_t* row = file.data() + offBits + rowBytes * size_t(image.height - 1 - y);
        for (int x = 0; x < image.width; ++x) {
            if (image.bitCount <= 8) {
                const int perByte = 8 / image.bitCount;
                const uint8_t index = uint8_t((row[x / perByte] >> (8 - image.bitCount * (x % perByte + 1)))
                                              & ((1 << image.bitCount) - 1));
                image.indices.push_back(index);
                image.pixels.push_back(index < image.colours.size() ? image.colours[index] : 0);
            } else if (image.bitCount == 24) {
                image.pixels.push_back(rgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
            } else {
                // Depths other than 24 and 8 and fewer, such as 16 and 32, are not decoded.
                return std::nullopt;
            }
        }
    }
    return image;
}

} // namespace imagingtest
