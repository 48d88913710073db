// The library's exports: BmpToJpg, DIBToJpg, JpgToBmp and the DIB helpers.
#include "imaging/ImagingFixtures.h"

#include "imaging/jpeg/JpegFile.h"
#include "platform/imvertia/imvertia.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <jpeglib.h>

using namespace imagingtest;

namespace {

// One call to the message handler, kept so tests can count errors and check their titles.
struct Message {
    std::string title;
    std::string text;
};

class Conversion : public ::testing::Test {
protected:
    // Every library message during a test lands in m_messages. TearDown restores the default
    // handler, which writes to standard error.
    void SetUp() override { ImvSetMessageHandler(&Conversion::record, &m_messages); }
    void TearDown() override { ImvSetMessageHandler(nullptr, nullptr); }

    // A plain function so it can serve as a C callback. The context is the fixture's message
    // vector.
    static void record(void* context, const char* title, const char* text)
    {
        static_cast<std::vector<Message>*>(context)->push_back({title, text});
    }

    std::string bmpFile(const std::string& name, const Bytes& bytes)
    {
        const std::string path = m_dir.file(name);
        writeFile(path, bytes);
        return path;
    }

    // The old output is removed first so a failed call cannot be mistaken for success. EXPECT is
    // used here rather than ASSERT because this helper returns a value.
    Bytes toJpeg(const std::string& bmp, int colour, int quality)
    {
        const std::string out = m_dir.file("out.jpg");
        std::remove(out.c_str());
        EXPECT_EQ(BmpToJpg(bmp.c_str(), out.c_str(), colour, quality), 1);
        return readFile(out);
    }

    TempDir m_dir;
    std::vector<Message> m_messages;
};

bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

TEST_F(Conversion, BmpToJpgMatchesCjpegByteForByte)
{
    if (!exists("/usr/bin/cjpeg"))
        GTEST_SKIP() << "cjpeg is not installed";
    // Sizes include a single pixel and a 250 × 3 strip, so odd widths, row padding and tiny images
    // are all compared.
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{33, 17}, {64, 40}, {1, 1}, {250, 3}}) {
        const std::string bmp = bmpFile("in.bmp", makeBmpOfDepth(width, height, 24, photoPicture()));
        const std::string reference = m_dir.file("ref.jpg");
        // The paths are quoted for the shell. Colour -1 and quality 85 must give cjpeg's baseline
        // output exactly.
        const std::string command = "/usr/bin/cjpeg -quality 85 -baseline -outfile '" + reference + "' '" + bmp + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(toJpeg(bmp, -1, 85), readFile(reference)) << width << "x" << height;
    }
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(Conversion, EveryInputDepthOfOnePictureGivesTheSameJpeg)
{
    const Bytes from24 = toJpeg(bmpFile("24.bmp", makeBmpOfDepth(23, 13, 24, fewColourPicture())), 1, 85);
    ASSERT_FALSE(from24.empty());
    // The test relies on fewColourPicture's colours surviving 8, 16 and 32 bits unchanged, so
    // every depth must encode the same pixels.
    for (int bits : {8, 16, 32})
        EXPECT_EQ(toJpeg(bmpFile("d.bmp", makeBmpOfDepth(23, 13, bits, fewColourPicture())), 1, 85), from24) << bits;
}

TEST_F(Conversion, QualityOutsideOneToHundredMeansSeventyFive)
{
    const std::string bmp = bmpFile("in.bmp", makeBmpOfDepth(40, 24, 24, photoPicture()));
    const Bytes at75 = toJpeg(bmp, -1, 75);
    // INT32_MIN checks that the range test does not overflow into a valid quality.
    for (int quality : {0, -5, 101, INT32_MIN})
        EXPECT_EQ(toJpeg(bmp, -1, quality), at75) << quality;
    const Bytes at1 = toJpeg(bmp, -1, 1);
    const Bytes at100 = toJpeg(bmp, -1, 100);
    EXPECT_NE(at1, at75);
    EXPECT_NE(at100, at75);
    // Lower quality gives a smaller file for the same picture.
    EXPECT_LT(at1.size(), at100.size());
}

TEST_F(Conversion, ColourFlagZeroWritesOneComponent)
{
    const std::string bmp = bmpFile("in.bmp", makeBmpOfDepth(16, 16, 24, photoPicture()));
    EXPECT_EQ(jpegComponents(toJpeg(bmp, 0, 85)), 1);
    // Only 0 asks for grey. Any other value, including -1 and 7, gives three components.
    for (int colour : {1, -1, 7})
        EXPECT_EQ(jpegComponents(toJpeg(bmp, colour, 85)), 3) << colour;

    EXPECT_EQ(imvertia::grayOf(255, 0, 0), 76);
    EXPECT_EQ(imvertia::grayOf(0, 255, 0), 149);
    EXPECT_EQ(imvertia::grayOf(0, 0, 255), 29);
    EXPECT_EQ(imvertia::grayOf(255, 255, 255), 255);
}

TEST_F(Conversion, UnreadableBmpGivesZeroAndNoFile)
{
    Bytes truncated = makeBmpOfDepth(16, 16, 24, photoPicture());
    truncated.resize(truncated.size() - 10);
    // A missing file, one cut 10 bytes short, an empty file and a directory must all fail without
    // creating the output.
    const std::string inputs[] = {m_dir.file("missing.bmp"), bmpFile("short.bmp", truncated), bmpFile("empty.bmp", {}),
                                  m_dir.path().string()};
    for (const std::string& input : inputs) {
        EXPECT_EQ(BmpToJpg(input.c_str(), m_dir.file("out.jpg").c_str(), -1, 85), 0) << input;
        EXPECT_FALSE(exists(m_dir.file("out.jpg"))) << input;
    }
    EXPECT_EQ(BmpToJpg(nullptr, m_dir.file("out.jpg").c_str(), -1, 85), 0);
}

TEST_F(Conversion, FailedEncodingLeavesTheTargetAsItWas)
{
    // libjpeg refuses images wider than 65500 pixels once the output is open.
    const std::string bmp = bmpFile("wide.bmp", makeBmpOfDepth(70000, 1, 24, photoPicture()));
    const std::string jpg = m_dir.file("out.jpg");
    EXPECT_EQ(BmpToJpg(bmp.c_str(), jpg.c_str(), -1, 85), 0);
    EXPECT_FALSE(exists(jpg));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].title, "JPEG Fatal Error");

    // An existing target must keep its old bytes when encoding fails.
    writeFile(jpg, {'o', 'l', 'd'});
    EXPECT_EQ(BmpToJpg(bmp.c_str(), jpg.c_str(), -1, 85), 0);
    EXPECT_EQ(readFile(jpg), (Bytes{'o', 'l', 'd'}));
    // The directory holds only the two files, so whatever was written during the failed encode was
    // removed.
    EXPECT_EQ(m_dir.entries(), (std::vector<std::string>{"out.jpg", "wide.bmp"})) << "no temporary file is left";

    const std::string noFolder = m_dir.file("no/such/folder/out.jpg");
    EXPECT_EQ(BmpToJpg(bmp.c_str(), noFolder.c_str(), -1, 85), 0);
}

TEST_F(Conversion, DibToJpgAlwaysFreesTheHandle)
{
    const auto makeDib = [] {
        ImvGlobal dib = ImvDibCreate(8, 4, 24);
        auto* bytes = static_cast<uint8_t*>(ImvGlobalLock(dib));
        // 8 pixels × 3 bytes = 24 bytes per row, a multiple of four, so these 96 bytes fill the
        // bits with no padding. i × 7 wraps modulo 256.
        for (int i = 0; i < 8 * 3 * 4; ++i)
            bytes[40 + i] = uint8_t(i * 7);
        ImvGlobalUnlock(dib);
        return dib;
    };
    const std::string jpg = m_dir.file("dib.jpg");

    ImvGlobal dib = makeDib();
    EXPECT_EQ(DIBToJpg(dib, jpg.c_str(), -1, 85), 1);
    // A size of 0 shows the handle was freed after success, after a failed write and after an
    // unreadable header alike.
    EXPECT_EQ(ImvGlobalSize(dib), 0u);
    EXPECT_EQ(jpegComponents(readFile(jpg)), 3);

    dib = makeDib();
    EXPECT_EQ(DIBToJpg(dib, m_dir.file("missing/dib.jpg").c_str(), -1, 85), 0);
    EXPECT_EQ(ImvGlobalSize(dib), 0u);

    ImvGlobal garbage = ImvGlobalAlloc(100); // zeroed: no header
    EXPECT_EQ(DIBToJpg(garbage, jpg.c_str(), -1, 85), 0);
    EXPECT_EQ(ImvGlobalSize(garbage), 0u);

    // dib was freed by the previous call.
    EXPECT_EQ(DIBToJpg(dib, jpg.c_str(), -1, 85), 0) << "a freed handle";
    EXPECT_EQ(DIBToJpg(nullptr, jpg.c_str(), -1, 85), 0);
}

TEST_F(Conversion, DibHelpersRefuseWhatTheyCannotMake)
{
    EXPECT_EQ(ImvDibCreate(0, 4, 24), nullptr);
    EXPECT_EQ(ImvDibCreate(4, -4, 24), nullptr);
    EXPECT_EQ(ImvDibCreate(4, 4, 12), nullptr);
    ImvGlobal dib = ImvDibCreate(3, 2, 8);
    ASSERT_NE(dib, nullptr);
    // 40 header bytes, 256 colour entries of 4 bytes each, and two rows of 3 pixels padded to 4
    // bytes.
    EXPECT_EQ(ImvGlobalSize(dib), 40u + 1024u + 8u);
    DibFree(dib);
    EXPECT_EQ(ImvGlobalLock(dib), nullptr);
    DibFree(dib); // twice is harmless
}

TEST_F(Conversion, JpgToBmpWritesTheAskedBitCount)
{
    const std::string jpg = m_dir.file("in.jpg");
    const std::string bmp = bmpFile("in.bmp", makeBmpOfDepth(21, 11, 24, photoPicture()));
    ASSERT_EQ(BmpToJpg(bmp.c_str(), jpg.c_str(), -1, 90), 1);
    const struct {
        int asked;
        int written;
        size_t colours;
    } cases[] = {{1, 1, 2}, {4, 4, 16}, {8, 8, 256}, {24, 24, 0}, {16, 24, 0}, {32, 24, 0}, {0, 24, 0}, {-1, 24, 0}};
    for (const auto& c : cases) {
        const std::string out = m_dir.file("out.bmp");
        ASSERT_EQ(JpgToBmp(jpg.c_str(), out.c_str(), c.asked), 1) << c.asked;
        const auto image = parseBmp(readFile(out));
        ASSERT_TRUE(image) << c.asked;
        EXPECT_EQ(image->bitCount, c.written) << c.asked;
        EXPECT_EQ(image->colours.size(), c.colours) << c.asked;
        EXPECT_EQ(image->width, 21);
        EXPECT_EQ(image->height, 11);
    }
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(Conversion, GrayscaleJpegGivesGreyPixels)
{
    const std::string jpg = m_dir.file("gray.jpg");
    const std::string bmp = bmpFile("in.bmp", makeBmpOfDepth(9, 7, 24, photoPicture()));
    // Colour flag 0 writes a one-component JPEG.
    ASSERT_EQ(BmpToJpg(bmp.c_str(), jpg.c_str(), 0, 85), 1);
    ASSERT_EQ(JpgToBmp(jpg.c_str(), m_dir.file("out.bmp").c_str(), 24), 1);
    const auto image = parseBmp(readFile(m_dir.file("out.bmp")));
    ASSERT_TRUE(image);
    for (uint32_t p : image->pixels)
        EXPECT_TRUE(((p >> 16) & 255) == (p & 255) && ((p >> 8) & 255) == (p & 255)) << std::hex << p;
}

TEST_F(Conversion, TruncatedJpegWarnsOnceAndConverts)
{
    const std::string jpg = m_dir.file("in.jpg");
    ASSERT_EQ(BmpToJpg(bmpFile("in.bmp", makeBmpOfDepth(64, 64, 24, photoPicture())).c_str(), jpg.c_str(), -1, 85), 1);
    Bytes cut = readFile(jpg);
    // Half the file keeps the headers but loses scan data. The expected result is a warning and a
    // converted image, not a failure.
    cut.resize(cut.size() / 2);
    writeFile(jpg, cut);
    EXPECT_EQ(JpgToBmp(jpg.c_str(), m_dir.file("out.bmp").c_str(), 24), 1);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].title, "JPEG Error");
    EXPECT_FALSE(m_messages[0].text.empty());
}

TEST_F(Conversion, UndecodableJpegIsFatalAndLeavesTheTarget)
{
    const std::string bmp = m_dir.file("out.bmp");
    writeFile(bmp, {'k', 'e', 'e', 'p'});
    const std::string garbage = m_dir.file("garbage.jpg");
    // 300 bytes that do not form a JPEG. The target written above must survive.
    writeFile(garbage, Bytes(300, 0x5A));
    EXPECT_EQ(JpgToBmp(garbage.c_str(), bmp.c_str(), 24), 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].title, "JPEG Fatal Error");
    EXPECT_EQ(readFile(bmp), (Bytes{'k', 'e', 'e', 'p'}));

    EXPECT_EQ(JpgToBmp(m_dir.file("missing.jpg").c_str(), bmp.c_str(), 24), 0);
    EXPECT_EQ(readFile(bmp), (Bytes{'k', 'e', 'e', 'p'}));
    // Opening a missing file fails before libjpeg runs, so the count stays at the one earlier
    // message.
    EXPECT_EQ(m_messages.size(), 1u) << "a missing file is no libjpeg message";
}

TEST_F(Conversion, CmykJpegIsRefused)
{
    // A 4x4 CMYK JPEG made with libjpeg itself.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the memory buffer and sets buffer and size on finishing. The caller frees
    // it with free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 4;
    cinfo.image_height = 4;
    cinfo.input_components = 4;
    // The colour space is set before jpeg_set_defaults, which bases its choices on it.
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // 4 pixels × 4 components = 16 bytes per row, all 100.
    std::vector<uint8_t> row(16, 100);
    while (cinfo.next_scanline < 4) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const std::string jpg = m_dir.file("cmyk.jpg");
    writeFile(jpg, Bytes(buffer, buffer + size));
    std::free(buffer);

    EXPECT_EQ(JpgToBmp(jpg.c_str(), m_dir.file("out.bmp").c_str(), 24), 0);
    EXPECT_FALSE(exists(m_dir.file("out.bmp")));
}

TEST(ConversionMessages, DefaultHandlerWritesToStandardError)
{
    TempDir dir;
    writeFile(dir.file("bad.jpg"), Bytes(50, 0x11));
    // With no handler set, messages go to standard error, where CaptureStderr collects them.
    ImvSetMessageHandler(nullptr, nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(JpgToBmp(dir.file("bad.jpg").c_str(), dir.file("out.bmp").c_str(), 24), 0);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("JPEG Fatal Error"), std::string::npos) << printed;
}

} // namespace
