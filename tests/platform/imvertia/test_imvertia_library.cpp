// Loading libImvertia by name from a program folder, as the program does.
#include "platform/imvertia/ImvertiaLibrary.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A TempFolder whose name starts with "imvertia-loader"; the folder and everything in it are
// removed when the test ends.
struct ScratchFolder : testsupport::TempFolder {
    ScratchFolder()
        : TempFolder("imvertia-loader")
    {
    }
};

// A 2 × 2 24-bit BMP: red, green / blue, white.
std::vector<std::uint8_t> smallBmp()
{
    std::vector<std::uint8_t> bmp{'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0,  0,
                                  2,   0,   0,  0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0,  0, 16, 0,
                                  0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0,  0};
    // Pixel data follows the 54 bytes of headers. It is 16 bytes: two rows of two 3-byte pixels,
    // each padded to 8 bytes because BMP rows are padded to a multiple of four.
    const std::uint8_t rows[16] = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    bmp.insert(bmp.end(), std::begin(rows), std::end(rows));
    return bmp;
}

TEST(ImvertiaLibrary, LoadsByNameFromTheProgramFolderAndConverts)
{
    ScratchFolder scratch;
    {
        // The inner scope closes the stream, so the whole file is on disk before the library reads
        // it.
        std::ofstream out(scratch.file("in.bmp"), std::ios::binary);
        const auto bmp = smallBmp();
        out.write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    }
    // The library is found by name in the folder given by IMVERTIA_PROGRAM_FOLDER.
    platform::ImvertiaLibrary library(IMVERTIA_PROGRAM_FOLDER);
    // A result of 1 means the conversion succeeded. On failure, lastError() is printed with the
    // expectation.
    EXPECT_EQ(library.bmpToJpg(scratch.file("in.bmp"), scratch.file("out.jpg"), -1, 85), 1) << library.lastError();
    ASSERT_TRUE(library.load());

    std::ifstream in(scratch.file("out.jpg"), std::ios::binary);
    const std::vector<char> jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(jpeg.size(), 2u);
    // 0xFF 0xD8 is the JPEG start-of-image marker, so the output is at least headed as a JPEG.
    EXPECT_EQ(std::uint8_t(jpeg[0]), 0xFF);
    EXPECT_EQ(std::uint8_t(jpeg[1]), 0xD8);

    EXPECT_EQ(library.jpgToBmp(scratch.file("out.jpg"), scratch.file("back.bmp"), 24), 1);
    EXPECT_TRUE(fs::exists(scratch.file("back.bmp")));
}

// The folder does not exist, so load() fails with a message. Both conversions then return 0
// instead of 1, even though their input files are never written.
TEST(ImvertiaLibrary, MissingLibraryMakesEveryCallFail)
{
    ScratchFolder scratch;
    platform::ImvertiaLibrary library(scratch.file("no-program-here"));
    EXPECT_FALSE(library.load());
    EXPECT_FALSE(library.lastError().empty());
    EXPECT_EQ(library.bmpToJpg(scratch.file("in.bmp"), scratch.file("out.jpg"), -1, 85), 0);
    EXPECT_EQ(library.jpgToBmp(scratch.file("in.jpg"), scratch.file("out.bmp"), 24), 0);
    library.setMessageHandler(nullptr, nullptr); // nothing to route, nothing happens
}

} // namespace
