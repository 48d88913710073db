/*
 * Drives CardovoControl through its numbered members with invoke, much as a host would. A
 * ReaderSimPeer serves as the serial reader, reached through the host's serial-ports ambient, and
 * a RecordingSite captures messages and redraw requests. SetUp resets the frame-size setting and
 * connects the site before each test. The tests cover defaults, port, baud and flag parsing, the
 * photo folder, a full read that leaves .wlt and .bmp files and yields the photo as base64 JPEG,
 * and failure paths. They also cover the lower-level pieces: BMP loading, message splitting,
 * base64, JPEG encoding and component registration of the built library.
 */
#include "cardreader/control/CardovoControl.h"
#include "cardreader/photo/Base64.h"
#include "cardreader/photo/JpegEncode.h"
#include "cardreader/photo/PhotoImage.h"
#include "cardreader/protocol/ResultCodes.h"

#include "cardreader/wltrs/PhotoBlock.h"
#include "platform/component/ComponentObject.h"
#include "platform/component/ComponentRegistry.h"
#include "support/TempFolder.h"
#include "support/reader/ReaderSimPeer.h"
#include "support/reader/SampleCard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

#include <jpeglib.h>

using namespace cardreader;
using platform::ErrorCode;
using platform::InvokeKind;
using platform::Variant;
using testsupport::ReaderSimPeer;

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// The sample card's simulator script; cardWithPhoto appends a photo line to it.
const char* const kCard = testsupport::kSampleCard;

// The photo line can carry an extra value, such as -3, which makes the photo decoder fail with
// that value.
std::string cardWithPhoto(const std::string& photo = "card photo-sample\n")
{
    return std::string(kCard) + photo;
}

struct TempFolder {
    testsupport::TempFolder folder{"cardovo-test"};
    // Members initialise in declaration order, so folder exists before its path is copied here.
    fs::path path = folder.path();
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// What the control asked of its host.
struct RecordingSite final : platform::ControlSite {
    struct Message {
        std::string title, text;
        platform::MessageIcon icon;
    };
    std::vector<Message> messages;
    int redraws = 0;
    // std::less<> lets ambient() look up a string_view without building a std::string.
    std::map<std::string, std::string, std::less<>> ambients;

    void showMessage(const std::string& title, const std::string& text, platform::MessageIcon icon) noexcept override
    {
        messages.push_back({title, text, icon});
    }
    void invalidate() noexcept override { ++redraws; }
    std::string ambient(std::string_view name) const noexcept override
    {
        const auto it = ambients.find(name);
        // An ambient the test never set reads as empty.
        return it == ambients.end() ? std::string() : it->second;
    }
};

// A minimal decoder for checking GetImage output. It shifts in 6 bits per character and emits a
// byte whenever 8 are pending, stopping at the first '='. Example: YQ== gives 24 then 16, so group
// becomes 24 << 6 | 16 = 1552 with 12 bits pending, and the byte is 1552 >> 4 = 97, 'a'. It
// assumes only standard-alphabet characters.
Bytes fromBase64(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes bytes;
    std::uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        group = group << 6 | std::uint32_t(alphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // The cast keeps the low 8 bits; older bits pushed out of the 32-bit group are no
            // longer needed.
            bytes.push_back(static_cast<std::uint8_t>(group >> bits));
        }
    }
    return bytes;
}

struct DecodedJpeg {
    int width = 0, height = 0, components = 0;
    int densityUnit = 0, xDensity = 0, yDensity = 0;
    bool progressive = false;
    Bytes rgb;
};

// Decodes from memory with libjpeg, reading one scanline per call into a tightly packed buffer. It
// also records size, component count, JFIF density and the progressive flag. It uses the default
// libjpeg error handler, which exits the process on a fatal error, so a bad image ends the run
// rather than failing one assertion.
DecodedJpeg decodeJpeg(const Bytes& jpeg)
{
    DecodedJpeg out;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    out.components = info.output_components;
    out.densityUnit = info.density_unit;
    out.xDensity = info.X_density;
    out.yDensity = info.Y_density;
    out.progressive = info.progressive_mode;
    out.rgb.resize(std::size_t(out.width) * out.height * out.components);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgb.data() + std::size_t(info.output_scanline) * out.width * out.components;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return out;
}

class CardovoControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetFrameSizeSettingForTests();
        control.setSite(&site);
    }

    // Points the control's serial-ports ambient at the simulator's device, which is how a read
    // reaches the simulator in these tests.
    void attach(const ReaderSimPeer& sim) { site.ambients[CardovoControl::kSerialPortsAmbient] = sim.devicePath(); }

    // Expects invoke to succeed, printing the failure description otherwise, and returns the
    // result. Method is the default kind.
    Variant call(int id, std::vector<Variant> args = {}, InvokeKind kind = InvokeKind::Method)
    {
        Variant result;
        platform::CallFailure failure;
        EXPECT_TRUE(control.invoke(id, kind, args, result, failure)) << failure.description;
        return result;
    }

    std::string text(int id) { return call(id).toString(); }

    // Returns ErrorCode::None on success, so a test can compare the failure code directly.
    ErrorCode failureOf(int id, InvokeKind kind, std::vector<Variant> args = {})
    {
        Variant result;
        platform::CallFailure failure;
        if (control.invoke(id, kind, args, result, failure))
            return ErrorCode::None;
        return failure.code;
    }

    // Prefills the buffer with a marker value so that pixels the control leaves untouched stand
    // out. The stride is 4 bytes per pixel.
    std::vector<std::uint32_t> drawn(int width, int height)
    {
        std::vector<std::uint32_t> pixels(std::size_t(width) * height, 0x12345678u);
        control.draw({pixels.data(), width, height, std::size_t(width) * 4});
        return pixels;
    }

    RecordingSite site;
    // The folder given here is where the control looks for its photo decoder; a folder without one
    // makes a read end in kDecoderMissing.
    CardovoControl control{CANDICAM_PROGRAM_DIR};
    TempFolder folder;
};

} // namespace

TEST_F(CardovoControlTest, AFreshControlIsEmptyWhiteAndSaysSuccess)
{
    // Every text member from Name through ActivityL reads empty before any read.
    for (int id = CardovoControl::Name; id <= CardovoControl::ActivityL; ++id)
        EXPECT_EQ(text(id), "") << "member " << id;
    EXPECT_EQ(call(CardovoControl::ActivityLFrom, {}, InvokeKind::PropertyGet), Variant(std::string()));
    EXPECT_EQ(call(CardovoControl::ActivityLTo, {}, InvokeKind::PropertyGet), Variant(std::string()));
    EXPECT_EQ(text(CardovoControl::GetImage), "");
    EXPECT_EQ(call(CardovoControl::PhotoPathId, {}, InvokeKind::PropertyGet), Variant(std::string()));
    EXPECT_TRUE(control.temporaryFolderMode());
    EXPECT_EQ(control.reader().portSelector(), 0);
    EXPECT_EQ(control.reader().readMode(), kTolerantReadMode);
    EXPECT_EQ(control.reader().baudRate(), 115200);

    // With no photo, the control paints the whole area opaque white.
    for (std::uint32_t pixel : drawn(5, 4))
        ASSERT_EQ(pixel, 0xFFFFFFFFu);

    // GetState returns the last status, 144 before any read, and also shows its text through the
    // site with no title and no icon.
    EXPECT_EQ(call(CardovoControl::GetState), Variant(144));
    ASSERT_EQ(site.messages.size(), 1u);
    EXPECT_EQ(site.messages[0].title, "");
    EXPECT_EQ(site.messages[0].text, "操作成功");
    EXPECT_EQ(site.messages[0].icon, platform::MessageIcon::None);
}

TEST_F(CardovoControlTest, PortBaudRateAndFlagSettings)
{
    const struct {
        const char* text;
        int selector;
    } ports[] = {{"串口3", 3}, {"3", 3}, {"COM3", 0}, {"usb", 1001}, {"USB", 1001}, {"串口12串口", 12}, {"", 0}};
    for (const auto& port : ports) {
        // A different selector is put in place first, so each expectation shows what Port itself
        // set and not a leftover from the previous case.
        call(CardovoControl::SetPortNum, {Variant(-7)});
        call(CardovoControl::Port, {Variant(port.text)}, InvokeKind::PropertyPut);
        EXPECT_EQ(control.reader().portSelector(), port.selector) << port.text;
    }
    // SetPortNum returns 0 and sets the selector directly.
    EXPECT_EQ(call(CardovoControl::SetPortNum, {Variant(5)}), Variant(0));
    EXPECT_EQ(control.reader().portSelector(), 5);

    for (int rate : {9600, 19200, 38400, 57600, 115200}) {
        call(CardovoControl::BaudRate, {Variant(rate)}, InvokeKind::PropertyPut);
        EXPECT_EQ(control.reader().baudRate(), rate);
    }
    // Only the five listed rates are taken; after them the reader stays at 115200, the last
    // accepted rate.
    for (int rate : {4800, 0, -1, 230400}) {
        call(CardovoControl::BaudRate, {Variant(rate)}, InvokeKind::PropertyPut);
        EXPECT_EQ(control.reader().baudRate(), 115200) << rate;
    }

    for (int flag : {0, 2, -1, 1}) {
        call(CardovoControl::Flag, {Variant(flag)}, InvokeKind::PropertyPut);
        // Only 1 selects strict mode; 0, 2 and -1 all give tolerant mode.
        EXPECT_EQ(control.reader().readMode(), flag == 1 ? kStrictReadMode : kTolerantReadMode) << flag;
    }

    // Write-only settings cannot be read back; the card's dates cannot be set.
    for (int id : {CardovoControl::Port, CardovoControl::Flag, CardovoControl::BaudRate}) {
        EXPECT_EQ(failureOf(id, InvokeKind::PropertyGet), ErrorCode::WriteOnlyProperty) << id;
        EXPECT_EQ(failureOf(id, InvokeKind::Method), ErrorCode::WriteOnlyProperty) << id;
    }
    for (int id : {CardovoControl::ActivityLFrom, CardovoControl::ActivityLTo})
        EXPECT_EQ(failureOf(id, InvokeKind::PropertyPut, {Variant("20300101")}), ErrorCode::ReadOnlyProperty) << id;
}

TEST_F(CardovoControlTest, FlagModesAsTheReaderSeesThem)
{
    // An empty script: the simulator answers, but there is no card.
    ReaderSimPeer sim("");
    ASSERT_FALSE(sim.devicePath().empty());
    attach(sim);
    call(CardovoControl::Port, {Variant("1")}, InvokeKind::PropertyPut);
    call(CardovoControl::Flag, {Variant(1)}, InvokeKind::PropertyPut);
    // In strict mode, the read sends the frame-size setting and then find card, and stops at that
    // first failure with kNoCard.
    EXPECT_EQ(call(CardovoControl::ReadCardId), Variant(kNoCard));
    EXPECT_EQ(sim.commandLog(), (Strings{"61 FF 58", "20 01"}));
    // Each read requests one redraw, whatever its result.
    EXPECT_EQ(site.redraws, 1);

    sim.clearLog();
    call(CardovoControl::Flag, {Variant(0)}, InvokeKind::PropertyPut);
    // In tolerant mode, the read goes on through select card and read base message although no
    // card was found. It returns 65 and leaves the card number empty.
    EXPECT_EQ(call(CardovoControl::ReadCardId), Variant(65));
    EXPECT_EQ(sim.commandLog(), (Strings{"20 01", "20 02", "30 01"}));
    EXPECT_EQ(text(CardovoControl::CardNo), "");
    EXPECT_EQ(site.redraws, 2);

    // A port that names no configured device ends the read with 1.
    call(CardovoControl::Port, {Variant("串口9")}, InvokeKind::PropertyPut);
    EXPECT_EQ(call(CardovoControl::ReadCardId), Variant(kLinkFailed));
    // GetState shows the text for status 1, the link failure.
    call(CardovoControl::GetState);
    EXPECT_EQ(site.messages.back().text, "端口打开失败");
}

TEST_F(CardovoControlTest, PhotoPathCreatesItsFoldersOrFallsBackToAPrivateTemporaryFolder)
{
    const std::string nested = (folder.path / "a" / "b").string();
    // Setting a path creates its missing folders and turns temporary mode off; the getter returns
    // the path with a trailing slash.
    call(CardovoControl::PhotoPathId, {Variant(nested)}, InvokeKind::PropertyPut);
    EXPECT_EQ(call(CardovoControl::PhotoPathId, {}, InvokeKind::PropertyGet), Variant(nested + "/"));
    EXPECT_TRUE(fs::is_directory(folder.path / "a" / "b"));
    EXPECT_FALSE(control.temporaryFolderMode());

    // A file in the way stops the creation there.
    writeFile(folder.path / "file", {1});
    call(CardovoControl::PhotoPathId, {Variant((folder.path / "file" / "c").string())}, InvokeKind::PropertyPut);
    EXPECT_FALSE(fs::exists(folder.path / "file" / "c"));

    // An empty path switches back to temporary mode with a folder of its own, not the system temp
    // directory itself, and that folder is accessible only by its owner.
    call(CardovoControl::PhotoPathId, {Variant("")}, InvokeKind::PropertyPut);
    const std::string temporary = call(CardovoControl::PhotoPathId, {}, InvokeKind::PropertyGet).toString();
    EXPECT_TRUE(control.temporaryFolderMode());
    ASSERT_FALSE(temporary.empty());
    EXPECT_EQ(temporary.back(), '/');
    EXPECT_NE(temporary, fs::temp_directory_path().string() + "/");
    struct stat info {};
    ASSERT_EQ(::stat(temporary.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the folder is the process's own";
}

TEST_F(CardovoControlTest, AReadLeavesThePhotoFilesAndGivesThePictureAsJpeg)
{
    ReaderSimPeer sim(cardWithPhoto());
    attach(sim);
    call(CardovoControl::PhotoPathId, {Variant(folder.path.string())}, InvokeKind::PropertyPut);
    // After this read the selector is 1, although no port was set.
    ASSERT_EQ(call(CardovoControl::ReadCardId), Variant(kSuccess));
    EXPECT_EQ(control.reader().portSelector(), 1);

    // The .wlt file, named by the ID number, holds the photo block as the reader sent it,
    // zero-padded to kMaxBlockSize.
    auto block = wltrs::encodePhotoBlock(wltrs::samplePicture());
    ASSERT_TRUE(block);
    block->resize(wltrs::kMaxBlockSize, 0); // the whole block, as a reader sends it
    EXPECT_EQ(readFile(folder.path / "11010119800507002X.wlt"), *block);
    ASSERT_TRUE(fs::exists(folder.path / "11010119800507002X.bmp"));

    // The members of the card.
    EXPECT_EQ(text(CardovoControl::Name), "张三" + std::string(13, ' '));
    // The L members give display forms: the name without padding, sex and nation as text,
    // formatted dates, and the validity as start-end.
    EXPECT_EQ(text(CardovoControl::NameL), "张三");
    // Sex reads 0 for this female card, while the male card in the temporary-mode test reads 1.
    EXPECT_EQ(text(CardovoControl::Sex), "0");
    EXPECT_EQ(text(CardovoControl::SexL), "女");
    EXPECT_EQ(text(CardovoControl::Nation), "01");
    EXPECT_EQ(text(CardovoControl::NationL), "汉");
    EXPECT_EQ(text(CardovoControl::Born), "19800507");
    EXPECT_EQ(text(CardovoControl::BornL), "1980年05月07日");
    EXPECT_EQ(text(CardovoControl::Address), "北京市东城区景山前街4号");
    EXPECT_EQ(text(CardovoControl::CardNo), "11010119800507002X");
    EXPECT_EQ(text(CardovoControl::Police), "北京市公安局东城分局");
    // Activity joins the two raw dates directly, while ActivityL joins the formatted dates with a
    // dash.
    EXPECT_EQ(text(CardovoControl::Activity), "20050102长期");
    EXPECT_EQ(text(CardovoControl::ActivityL), "2005.01.02-长期");
    EXPECT_EQ(call(CardovoControl::ActivityLFrom, {}, InvokeKind::PropertyGet), Variant("20050102"));
    EXPECT_EQ(call(CardovoControl::ActivityLTo, {}, InvokeKind::PropertyGet), Variant("长期"));

    // The JPEG of the photo decodes back to the picture.
    const std::string image = text(CardovoControl::GetImage);
    ASSERT_FALSE(image.empty());
    // The base64 text has no line breaks, and a second call gives the identical text.
    EXPECT_EQ(image.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(text(CardovoControl::GetImage), image) << "the same photo gives the same text";
    const DecodedJpeg jpeg = decodeJpeg(fromBase64(image));
    const wltrs::Picture picture = wltrs::samplePicture();
    ASSERT_EQ(jpeg.width, picture.width);
    ASSERT_EQ(jpeg.height, picture.height);
    EXPECT_EQ(jpeg.components, 3);
    EXPECT_FALSE(jpeg.progressive);
    // The JPEG is baseline with three components, and is marked 96 by 96 with JFIF density unit 1,
    // dots per inch.
    EXPECT_EQ(jpeg.densityUnit, 1);
    EXPECT_EQ(jpeg.xDensity, 96);
    EXPECT_EQ(jpeg.yDensity, 96);
    // Lossy compression passes if the mean absolute difference per channel value is below 4.
    long difference = 0;
    for (std::size_t i = 0; i < picture.rgb.size(); ++i)
        difference += std::abs(int(jpeg.rgb[i]) - int(picture.rgb[i]));
    EXPECT_LT(double(difference) / double(picture.rgb.size()), 4.0);

    // Drawn at its own size, the photo is the picture.
    const auto pixels = drawn(picture.width, picture.height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t expected = 0xFF000000u | std::uint32_t(picture.rgb[3 * i]) << 16
            | std::uint32_t(picture.rgb[3 * i + 1]) << 8 | picture.rgb[3 * i + 2];
        ASSERT_EQ(pixels[i], expected) << "pixel " << i;
    }
    EXPECT_EQ(call(CardovoControl::GetState), Variant(kSuccess));
}

TEST_F(CardovoControlTest, TemporaryModeKeepsOnlyTheWltAndStillHasThePhoto)
{
    ReaderSimPeer sim(cardWithPhoto() + "card sex 1\n");
    attach(sim);
    ASSERT_EQ(call(CardovoControl::ReadCardId), Variant(kSuccess));
    // In temporary mode, the photo file is image.wlt rather than an ID-number name and no .bmp is
    // left, yet the control still has the photo to draw and encode.
    const std::string temporary = control.photoPath();
    ASSERT_FALSE(temporary.empty());
    EXPECT_TRUE(control.temporaryFolderMode());
    EXPECT_TRUE(fs::exists(temporary + "image.wlt"));
    EXPECT_FALSE(fs::exists(temporary + "image.bmp"));
    EXPECT_FALSE(fs::exists(temporary + "11010119800507002X.wlt"));
    EXPECT_TRUE(control.hasPhoto());
    EXPECT_NE(drawn(4, 4)[0], 0xFFFFFFFFu);
    EXPECT_FALSE(text(CardovoControl::GetImage).empty());
    // The extra script line gives the card sex code 1.
    EXPECT_EQ(text(CardovoControl::Sex), "1");
    EXPECT_EQ(text(CardovoControl::SexL), "男");
}

TEST_F(CardovoControlTest, PhotoFailuresKeepTheCardText)
{
    // The -3 on the photo line makes the decoder fail with that value.
    ReaderSimPeer sim(cardWithPhoto("card photo-sample -3\n"));
    attach(sim);
    call(CardovoControl::PhotoPathId, {Variant(folder.path.string())}, InvokeKind::PropertyPut);

    // The decoder's own failure becomes the status.
    EXPECT_EQ(call(CardovoControl::ReadCardId), Variant(-3));
    // The card text and the .wlt file survive the decoder failure; only the .bmp and the JPEG are
    // missing.
    EXPECT_EQ(text(CardovoControl::CardNo), "11010119800507002X");
    EXPECT_TRUE(fs::exists(folder.path / "11010119800507002X.wlt"));
    EXPECT_FALSE(fs::exists(folder.path / "11010119800507002X.bmp"));
    EXPECT_EQ(text(CardovoControl::GetImage), "");
    call(CardovoControl::GetState);
    EXPECT_EQ(site.messages.back().text, "wlt文件打开错误");

    // Without a decoder in its folder.
    CardovoControl noDecoder(folder.path / "empty");
    noDecoder.setSite(&site);
    noDecoder.setPhotoPath(folder.path.string());
    // The simulator's script can be replaced between reads.
    sim.setScript(cardWithPhoto());
    // Without a decoder, the read returns kDecoderMissing but still parses the record and leaves
    // no photo.
    EXPECT_EQ(noDecoder.readCard(), kDecoderMissing);
    EXPECT_EQ(noDecoder.reader().record().idNumber, u"11010119800507002X");
    EXPECT_FALSE(noDecoder.hasPhoto());

    // A number that is no ID number names no file.
    sim.setScript(cardWithPhoto() + "card id 1101011980/../x\n");
    // The folder is emptied first, so is_empty below proves that nothing was written for the bad
    // number.
    fs::remove_all(folder.path);
    fs::create_directories(folder.path);
    // The read fails with kFileFailed yet keeps the card number.
    EXPECT_EQ(call(CardovoControl::ReadCardId), Variant(kFileFailed));
    EXPECT_FALSE(text(CardovoControl::CardNo).empty());
    EXPECT_TRUE(fs::is_empty(folder.path));

    // A link where the photo file goes is not followed.
    sim.setScript(cardWithPhoto());
    // The link's target does not exist, so the failure plus the still-absent target show the
    // control did not write through the link.
    fs::create_symlink(folder.path / "elsewhere", folder.path / "11010119800507002X.wlt");
    EXPECT_EQ(call(CardovoControl::ReadCardId), Variant(kFileFailed));
    EXPECT_FALSE(fs::exists(folder.path / "elsewhere"));
}

namespace {

// A BMP file: 14-byte file header, an information header of headerSize
// bytes, the pixel rows.
Bytes bmp(int width, int height, int bitCount = 24, std::uint32_t headerSize = 40, std::int64_t pixelGap = 0,
          std::int64_t fileSizeDelta = 0, std::size_t cut = 0)
{
    // Rows are padded to a multiple of 4 bytes: width 3 at 24 bits gives 9 bytes, rounded up to
    // 12.
    const std::uint32_t rowSize = (std::uint32_t(std::abs(width)) * std::uint32_t(bitCount) / 8 + 3) / 4 * 4;
    const std::uint64_t imageSize = std::uint64_t(rowSize) * std::uint64_t(std::abs(height));
    // pixelGap places bytes between the header and the pixels. fileSizeDelta and cut make the size
    // field or the file length disagree with the pixel data.
    const std::uint32_t offset = std::uint32_t(14 + headerSize + pixelGap);
    Bytes out = {'B', 'M'};
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(std::uint32_t(offset + imageSize + fileSizeDelta), 4);
    put(0, 4);
    put(offset, 4);
    put(headerSize, 4);
    put(std::uint32_t(width), 4);
    put(std::uint32_t(height), 4);
    put(1, 2);
    put(std::uint32_t(bitCount), 2);
    // Everything in the information header after the bit count is zero.
    out.resize(14 + headerSize + std::size_t(pixelGap), 0);
    // Pixel bytes are capped at 1 MiB, so the oversized case stays small while its header still
    // claims the full size.
    const std::size_t pixels = std::size_t(std::min<std::uint64_t>(imageSize, 1 << 20));
    for (std::size_t i = 0; i < pixels; ++i)
        out.push_back(static_cast<std::uint8_t>(i * 13));
    out.resize(out.size() - std::min(cut, out.size()));
    return out;
}

} // namespace

TEST_F(CardovoControlTest, BmpLoadingTakesOnlyWhatThePhotoPathWrites)
{
    // Only bottom-up 24-bit files load, and only with a header of at least 40 bytes, pixels right
    // after it, and a size field and file length that cover the pixels.
    const struct {
        const char* what;
        Bytes file;
        bool loads;
    } cases[] = {
        {"24-bit bottom-up", bmp(3, 2), true},
        {"124-byte header", bmp(3, 2, 24, 124), true},
        {"8-bit palette", bmp(3, 2, 8), false},
        {"top-down rows", bmp(3, -2), false},
        {"gap after the header", bmp(3, 2, 24, 40, 4), false},
        {"header too small", bmp(3, 2, 24, 12), false},
        {"size field short of the pixels", bmp(3, 2, 24, 40, 0, -1), false},
        {"pixels cut off", bmp(3, 2, 24, 40, 0, 0, 1), false},
        {"zero width", bmp(0, 2), false},
        {"beyond the size cap", bmp(0x7FFFFFFF, 0x7FFFFFFF, 24, 40, 0, 0), false},
    };
    for (const auto& c : cases) {
        const fs::path path = folder.path / "photo.bmp";
        writeFile(path, c.file);
        const auto image = LoadBmpFile(path.string());
        ASSERT_EQ(image.has_value(), c.loads) << c.what;
        if (!image)
            continue;
        // The header size is read from its low byte alone, which is enough for 40 and 124.
        const std::uint32_t headerSize = c.file[14];
        EXPECT_EQ(image->headerSize, headerSize) << c.what;
        // A loaded image's block is the file without its 14-byte file header.
        EXPECT_EQ(image->block, Bytes(c.file.begin() + 14, c.file.end())) << c.what << ": header and pixels";
    }
    // A symbolic link is refused even though its target loads, and a missing file gives no image.
    fs::create_symlink(folder.path / "photo.bmp", folder.path / "link.bmp");
    EXPECT_FALSE(LoadBmpFile((folder.path / "link.bmp").string()));
    EXPECT_FALSE(LoadBmpFile((folder.path / "missing.bmp").string()));
}

TEST(CardovoPhoto, ThePhotoStartsAfterATextBlockOfAtMost256Bytes)
{
    // SplitBaseMessage reads two big-endian lengths from the first four bytes. The photo starts
    // after those bytes and the text block, whose length is capped at 256, and is cut to the data
    // that remains. Example: text length 300 with 1000 bytes of data gives start 4 + 256 = 260 and
    // size 1000 - 260 = 740.
    const struct {
        int textLength, photoLength;
        std::size_t dataSize, start, size;
    } cases[] = {
        {256, 1024, 1284, 260, 1024},
        {300, 1024, 1284, 260, 1024}, // a text length beyond the block counts as the block
        {256, 1024, 1000, 260, 740},  // the photo is cut to what the data holds
        {10, 20, 300, 14, 20},
    };
    for (const auto& c : cases) {
        Bytes data(c.dataSize);
        data[0] = std::uint8_t(c.textLength >> 8);
        data[1] = std::uint8_t(c.textLength);
        data[2] = std::uint8_t(c.photoLength >> 8);
        data[3] = std::uint8_t(c.photoLength);
        const auto message = SplitBaseMessage(data);
        ASSERT_TRUE(message);
        EXPECT_EQ(std::size_t(message->photo.data() - data.data()), c.start) << c.textLength;
        EXPECT_EQ(message->photo.size(), c.size) << c.textLength;
    }
}

TEST(CardovoBase64, EncodesGroupsAndRefusesAShortBuffer)
{
    // Standard padded base64. The return value is the text length, and a terminating null is
    // written, which EXPECT_STREQ relies on.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""}, {"abcd", "YWJjZA=="}};
    for (const auto& c : cases) {
        char buffer[16];
        const std::size_t n = std::strlen(c.in);
        EXPECT_EQ(EncodeBase64(n, reinterpret_cast<const std::uint8_t*>(c.in), buffer, sizeof buffer),
                  std::strlen(c.out));
        EXPECT_STREQ(buffer, c.out);
    }
    // Four bytes cannot hold YWJj plus its terminating null, so the call returns 0 and leaves the
    // buffer untouched.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(EncodeBase64(3, reinterpret_cast<const std::uint8_t*>("abc"), small, sizeof small), 0u);
    EXPECT_EQ(small[0], 'x');
}

TEST(CardovoJpeg, APhotoThatIsNo24BitPictureIsNotEncoded)
{
    // A 1 x 1 image whose information header claims 8 bits per pixel. Header fields are set by
    // their offset within the block: width at 4, height at 8 and bit count at 14.
    PhotoImage image;
    image.block.assign(40 + 4, 0);
    image.headerSize = 40;
    image.block[4] = 1;  // width 1
    image.block[8] = 1;  // height 1
    image.block[14] = 8; // 8 bits
    image.width = image.height = 1;
    std::vector<std::uint8_t> jpeg;
    std::vector<std::string> messages;
    EXPECT_EQ(EncodeDibToJpegBuffer(&jpeg, image, {}, [&](const std::string& m) { messages.push_back(m); }),
              kJpegFailed);
    EXPECT_TRUE(jpeg.empty());

    // This refusal gives kJpegFailed without any message, unlike the library failure below.
    EXPECT_TRUE(messages.empty());

    // The library's own failure (a picture wider than JPEG allows) goes to
    // the message sink and ends in 247.
    const int width = 70000;
    image.width = width;
    // rowSize follows the new width, so the block holds one full 24-bit row.
    image.block.assign(40 + image.rowSize(), 0x80);
    image.block[4] = width & 0xFF;
    image.block[5] = width >> 8 & 0xFF;
    image.block[6] = width >> 16 & 0xFF;
    image.block[7] = 0;
    image.block[8] = 1;
    image.block[9] = image.block[10] = image.block[11] = 0;
    image.block[14] = 24;
    image.block[15] = 0;
    EXPECT_EQ(EncodeDibToJpegBuffer(&jpeg, image, {}, [&](const std::string& m) { messages.push_back(m); }),
              kJpegFailed);
    EXPECT_TRUE(jpeg.empty());
    ASSERT_EQ(messages.size(), 1u);
    // The library's message names its 65500 limit.
    EXPECT_NE(messages[0].find("65500"), std::string::npos) << messages[0];
}

TEST(CardovoModule, RegistersAndCreatesTheControlByItsIdentifier)
{
    TempFolder folder;
    // The registry file sits under a temporary program folder, so the test touches no other
    // registry.
    const fs::path registry = platform::ComponentRegistry::ofProgramFolder(folder.path).file();
    platform::registerComponentLibrary(fs::path(CANDICAM_PROGRAM_DIR) / "libCardovo.so", registry);
    const auto entry = platform::ComponentRegistry(registry).find("CARDOVO.CardovoCtrl.1");
    ASSERT_TRUE(entry);

    platform::ComponentObject object = platform::ComponentObject::create(registry, "CARDOVO.CardovoCtrl.1");
    EXPECT_NE(object.control(), nullptr);
    // Members can be found by name; CardNo has id 14 and reads empty on a new control.
    EXPECT_EQ(object.memberId("CardNo"), 14);
    EXPECT_EQ(object.call("CardNo"), Variant(std::string()));
    // The lowercase name port still resolves, since reading it fails as write-only rather than as
    // an unknown name.
    try {
        object.get("port");
        ADD_FAILURE() << "port is write-only";
    } catch (const platform::ComponentError& error) {
        EXPECT_EQ(error.code(), ErrorCode::WriteOnlyProperty);
    }

    platform::unregisterComponentLibrary(fs::path(CANDICAM_PROGRAM_DIR) / "libCardovo.so", registry);
    // Unregistering removes the entry again.
    EXPECT_FALSE(platform::ComponentRegistry(registry).find("CARDOVO.CardovoCtrl.1"));
}
