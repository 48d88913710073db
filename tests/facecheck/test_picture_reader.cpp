// Reading photos for the comparison: large JPEG files decoded reduced, parts
// decoded again larger, the EXIF orientation, the pixel limit, and the
// registration descriptors kept between calls.

#include "core/face/FaceCheckContract.h"
#include "facecheck/FaceChecker.h"
#include "facecheck/PictureReader.h"
#include "platform/component/ComponentObject.h"
#include "platform/component/ComponentRegistry.h"
#include "support/TempFolder.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using facecheck::Picture;

const fs::path kFaces = fs::path(CANDICAM_TEST_DATA) / "faces";
const fs::path kModels = CANDICAM_MODELS_DIR;
const fs::path kCascade = fs::path(CANDICAM_PROGRAM_DIR) / "haarcascade_frontalface_alt.xml";

// Builds test photos in memory, writes them into a temporary folder and compares decoded pixels by
// mean difference. The helpers edit JPEG bytes directly, so the reader sees headers that an
// encoder would not write.
class PictureReader : public ::testing::Test {
protected:
    static std::vector<unsigned char> jpeg(const cv::Mat& picture)
    {
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", picture, bytes, {cv::IMWRITE_JPEG_QUALITY, 95});
        return bytes;
    }

    fs::path write(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        const fs::path path = temp / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the path is returned and read.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // An EXIF block with the orientation tag, placed after the JFIF block.
    static std::vector<unsigned char> withOrientation(std::vector<unsigned char> bytes, int orientation)
    {
        const std::vector<unsigned char> exif = {0xFF,
                                                 0xE1,
                                                 0x00,
                                                 0x22,
                                                 'E',
                                                 'x',
                                                 'i',
                                                 'f',
                                                 0,
                                                 0, // APP1, length 34
                                                 'I',
                                                 'I',
                                                 0x2A,
                                                 0x00,
                                                 0x08,
                                                 0x00,
                                                 0x00,
                                                 0x00, // TIFF header, IFD at 8
                                                 0x01,
                                                 0x00, // one entry
                                                 0x12,
                                                 0x01,
                                                 0x03,
                                                 0x00,
                                                 0x01,
                                                 0x00,
                                                 0x00,
                                                 0x00, // orientation, SHORT, 1
                                                 static_cast<unsigned char>(orientation),
                                                 0x00,
                                                 0x00,
                                                 0x00, // its value
                                                 0x00,
                                                 0x00,
                                                 0x00,
                                                 0x00}; // no next IFD
        // The insertion point skips the two-byte start marker, the two-byte APP0 marker and the
        // APP0 segment. That segment's big-endian length at bytes 4 and 5 counts its own two
        // length bytes, so a length of 16 puts the EXIF block at offset 20. This assumes the
        // encoder wrote an APP0 block right after the start marker.
        const std::size_t app0 = 2 + 2 + (bytes[4] << 8 | bytes[5]);
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(app0), exif.begin(), exif.end());
        return bytes;
    }

    // The frame header (baseline or progressive) rewritten to side x side.
    static std::vector<unsigned char> withSize(std::vector<unsigned char> bytes, int side)
    {
        // Scans for the first baseline or progressive frame marker, and the i + 8 bound keeps
        // every written index inside the buffer. Height and width are both big-endian, so a side
        // of 45056 writes 176 and then 0 into each. Only the header changes; the scan data still
        // describes the small picture.
        for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
            if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) { // height, width at +5
                bytes[i + 5] = bytes[i + 7] = static_cast<unsigned char>(side >> 8);
                bytes[i + 6] = bytes[i + 8] = static_cast<unsigned char>(side & 0xFF);
                break;
            }
        }
        return bytes;
    }

    // A 2400x1600 photo: a face on a graded background, so that every turn
    // and mirror shows.
    static cv::Mat largePhoto()
    {
        // The background changes by row in two channels, so a turn or a mirror moves the gradient
        // and shows up in the difference checks.
        cv::Mat picture(1600, 2400, CV_8UC3);
        for (int y = 0; y < picture.rows; ++y)
            picture.row(y).setTo(cv::Scalar(y % 256, (y / 7) % 256, 90));
        const cv::Mat face = cv::imread((kFaces / "biden2.jpg").string());
        // The face is copied at (300, 200) and must fit inside the 2400x1600 frame.
        face.copyTo(picture(cv::Rect(300, 200, face.cols, face.rows)));
        return picture;
    }

    static double meanDifference(const cv::Mat& a, const cv::Mat& b)
    {
        EXPECT_EQ(a.size(), b.size());
        // The mismatch is already reported above. The huge value also makes any bound the caller
        // checks fail.
        if (a.size() != b.size())
            return 1e9;
        cv::Mat difference;
        cv::absdiff(a, b, difference);
        const cv::Scalar mean = cv::mean(difference);
        // Averages only the first three channel means, so both pictures are expected to have three
        // channels.
        return (mean[0] + mean[1] + mean[2]) / 3;
    }

    testsupport::TempFolder scratch{"candicam-pictures"};
    fs::path temp = scratch.path();
};

// Each of the eight orientations: the working picture is the whole picture
// turned and reduced; a part decoded again matches the full decode.
TEST_F(PictureReader, DecodesReducedAndRegionsInEveryOrientation)
{
    // The picture is encoded once; each orientation only inserts a different EXIF block in front
    // of the same data.
    const std::vector<unsigned char> plain = jpeg(largePhoto());
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const fs::path path = write(std::to_string(orientation) + "-oriented.jpg", withOrientation(plain, orientation));
        const cv::Mat full = cv::imread(path.string()); // OpenCV applies the orientation too
        const Picture picture = Picture::read(path);
        // 2400x1600 is 3.84 MP, and a scale of 0.75 gives 1800x1200.
        EXPECT_DOUBLE_EQ(picture.scale(), 0.75) << orientation; // 6/8 gives 2.16 MP
        cv::Mat reduced;
        // The expected working picture is OpenCV's oriented full decode, area-resized to the same
        // size, so orientation and reduction are checked together.
        cv::resize(full, reduced, picture.working().size(), 0, 0, cv::INTER_AREA);
        EXPECT_LT(meanDifference(picture.working(), reduced), 3.0) << orientation;

        // The rectangle is given in working-picture coordinates. The region comes back decoded at
        // full size, so its scale is the inverse, 1/0.75.
        const Picture::Region region = picture.region(cv::Rect(301, 207, 100, 80), 150);
        EXPECT_NEAR(region.scale, 1 / 0.75, 1e-9) << orientation;
        // The origin is in working coordinates, so dividing by 0.75 places it in the full decode;
        // for example, an x of 300 becomes 400.
        const cv::Rect inFull(static_cast<int>(std::lround(region.origin.x / 0.75)),
                              static_cast<int>(std::lround(region.origin.y / 0.75)), region.pixels.cols,
                              region.pixels.rows);
        // 100 working pixels at a scale of 1/0.75 are about 133 full pixels, so a narrower region
        // would mean it was not decoded larger.
        EXPECT_GE(region.pixels.cols, 133) << orientation;
        // ASSERT stops the loop before cropping, because full(inFull) outside the image would
        // throw.
        ASSERT_TRUE((inFull & cv::Rect(0, 0, full.cols, full.rows)) == inFull) << orientation;
        EXPECT_LT(meanDifference(region.pixels, full(inFull)), 1.5) << orientation;
    }
}

// biden2.jpg is 480x480, so the picture is kept at scale 1, and a region keeps its requested size
// rather than being enlarged.
TEST_F(PictureReader, KeepsSmallPicturesWhole)
{
    const Picture picture = Picture::read(kFaces / "biden2.jpg");
    EXPECT_EQ(picture.scale(), 1.0);
    EXPECT_EQ(picture.working().size(), cv::Size(480, 480));
    const Picture::Region region = picture.region(cv::Rect(10, 10, 50, 50), 150);
    EXPECT_EQ(region.scale, 1.0);
    EXPECT_EQ(region.pixels.size(), cv::Size(50, 50));
}

// A picture over the pixel limit is refused from its header; a damaged one
// names itself. Neither allocates the picture.
TEST_F(PictureReader, RefusesPicturesOverTheLimitAndDamagedOnes)
{
    // A 16x16 JPEG whose frame header claims 45056x45056, so the refusal has to come from the
    // header, before any decoding.
    const std::vector<unsigned char> huge = withSize(jpeg(cv::Mat(16, 16, CV_8UC3, cv::Scalar(40, 80, 120))), 45056);
    const fs::path hugePath = write("huge.jpg", huge);
    try {
        Picture::read(hugePath);
        ADD_FAILURE() << "read a picture over the limit";
    } catch (const std::runtime_error& error) {
        // The message must give both the claimed dimensions and the path.
        EXPECT_NE(std::string(error.what()).find("太大：45056x45056"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(hugePath.string()), std::string::npos) << error.what();
    }
    // The component raises it as its error, with that text.
    const fs::path program = CANDICAM_PROGRAM_DIR;
    // The component from the program folder is used here, not the fake, so the error passes
    // through the real component call.
    auto component = platform::ComponentObject::create(platform::ComponentRegistry::ofProgramFolder(program).file(),
                                                       "ZorvexFace.FaceCheck");
    std::string onsite = hugePath.string(), registration = (kFaces / "obama.jpg").string(), cascade = kCascade.string();
    std::int32_t similarity = 0;
    try {
        component.call("FaceCompare",
                       {platform::Argument::ref(onsite), platform::Argument::ref(registration),
                        platform::Argument::ref(cascade), platform::Argument::ref(similarity)});
        ADD_FAILURE() << "the component compared a picture over the limit";
    } catch (const platform::ComponentError& error) {
        EXPECT_EQ(error.code(), platform::ErrorCode::Raised);
        // The oversized file is the onsite photo, so the error number is the contract's
        // onsite-unreadable one.
        EXPECT_EQ(error.number(), core::face::kOnsitePhotoUnreadable);
        EXPECT_NE(error.description().find("太大：45056x45056 像素"), std::string::npos) << error.description();
    }

    // A progressive picture keeps all its coefficients while it decodes: one
    // of 12000x12000 would need 432 MB and is refused.
    std::vector<unsigned char> progressive;
    // Progressive encoding writes the progressive frame marker, which withSize also rewrites.
    cv::imencode(".jpg", cv::Mat(16, 16, CV_8UC3, cv::Scalar(9, 99, 199)), progressive,
                 {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    const fs::path progressivePath = write("progressive.jpg", withSize(progressive, 12000));
    try {
        Picture::read(progressivePath);
        ADD_FAILURE() << "decoded a progressive picture beyond the memory allowed";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(progressivePath.string() + "：解码需要超过 100 MB 内存"),
                  std::string::npos)
            << error.what();
    }

    std::vector<unsigned char> damaged = jpeg(cv::Mat(64, 64, CV_8UC3, cv::Scalar(1, 2, 3)));
    damaged.resize(40); // the header breaks off
    const std::vector<unsigned char> garbage = {0xFF, 0xD8, 0xFF, 0x00, 0x13, 0x37, 0x00, 0x00};
    // Each broken file must fail with an error that names its path.
    for (const auto& [name, bytes] : {std::pair{"damaged.jpg", damaged}, std::pair{"garbage.jpg", garbage}}) {
        const fs::path path = write(name, bytes);
        try {
            Picture::read(path);
            ADD_FAILURE() << name << " was read";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
        }
    }
}

// One FaceChecker serves every test in the suite, so its descriptor cache and hit count carry over
// between tests.
class LargePhotos : public PictureReader {
protected:
    static void SetUpTestSuite() { checker = new facecheck::FaceChecker(kModels); }
    static void TearDownTestSuite() { delete checker; }
    static inline facecheck::FaceChecker* checker = nullptr;
};

// A 24 MP photo whose face fills a twentieth of its width, the like as PNG,
// and a 12 MP one with a large face score against the fixtures as the
// fixtures do.
TEST_F(LargePhotos, CompareLikeTheirSmallOriginals)
{
    // Scales a fixture face and pastes it a third across and a fifth down a plain frame. It writes
    // a JPEG, or a fast-compressed PNG when the name ends in .png.
    const auto placed = [&](const char* photo, double scale, cv::Size frame, const char* name) {
        const cv::Mat face = cv::imread((kFaces / photo).string());
        cv::Mat scaled;
        cv::resize(face, scaled, cv::Size(), scale, scale, cv::INTER_CUBIC);
        cv::Mat picture(frame, CV_8UC3, cv::Scalar(120, 130, 140));
        scaled.copyTo(picture(cv::Rect(frame.width / 3, frame.height / 5, scaled.cols, scaled.rows)));
        if (fs::path(name).extension() == ".png") {
            std::vector<unsigned char> png;
            cv::imencode(".png", picture, png, {cv::IMWRITE_PNG_COMPRESSION, 1});
            return write(name, png);
        }
        return write(name, jpeg(picture));
    };
    const fs::path narrow = placed("obama.jpg", 3.0, cv::Size(6000, 4000), "narrow.jpg"); // face about 290 px of 6000
    const fs::path wide = placed("biden2.jpg", 5.0, cv::Size(4000, 3000), "wide.jpg");
    const fs::path narrowPng =
        placed("obama.jpg", 1.6, cv::Size(3000, 2000), "narrow.png"); // not a JPEG: whole, then reduced
    // Both must be read reduced. A PNG cannot be decoded reduced, so it is decoded whole and then
    // scaled.
    EXPECT_LT(Picture::read(narrow).scale(), 0.5);
    EXPECT_LT(Picture::read(narrowPng).scale(), 0.6);
    // Same-person scores must reach 60 and stay within 6 of the small original's score, so reading
    // the large photo reduced must cost little accuracy.
    const int sameNarrow = checker->compare(narrow, kFaces / "obama2.jpg", kCascade);
    const int sameOriginal = checker->compare(kFaces / "obama.jpg", kFaces / "obama2.jpg", kCascade);
    EXPECT_NEAR(checker->compare(narrowPng, kFaces / "obama2.jpg", kCascade), sameOriginal, 6);
    EXPECT_GE(sameNarrow, 60);
    EXPECT_NEAR(sameNarrow, sameOriginal, 6);
    // The large biden2 photo must match biden and not obama2, with 60 as the boundary.
    EXPECT_GE(checker->compare(wide, kFaces / "biden.jpg", kCascade), 60);
    EXPECT_LT(checker->compare(wide, kFaces / "obama2.jpg", kCascade), 60);
}

// A registration photo is described once while it stays the same file; a
// changed file is described again.
TEST_F(LargePhotos, KeepTheRegistrationDescriptorUntilTheFileChanges)
{
    const fs::path registration = temp / "registration.jpg";
    fs::copy_file(kFaces / "obama2.jpg", registration);
    // The checker is shared, so hits are counted from their current value rather than from zero.
    const std::size_t hits = checker->cacheHits();
    const int first = checker->compare(kFaces / "obama.jpg", registration, kCascade);
    // The second compare uses the same, unchanged registration file, so it must reuse the
    // descriptor and add exactly one hit.
    EXPECT_EQ(checker->compare(kFaces / "obama3.jpg", registration, kCascade) >= 60, true);
    EXPECT_EQ(checker->cacheHits(), hits + 1);
    EXPECT_GE(first, 60);

    fs::copy_file(kFaces / "biden.jpg", registration, fs::copy_options::overwrite_existing);
    // The modification time is moved 5 seconds forward, so the file differs from before in its
    // timestamp as well as its content.
    fs::last_write_time(registration, fs::last_write_time(registration) + std::chrono::seconds(5));
    // A biden photo now scores under 60 against obama, and the hit count stays the same, so the
    // file was described again.
    EXPECT_LT(checker->compare(kFaces / "obama.jpg", registration, kCascade), 60);
    EXPECT_EQ(checker->cacheHits(), hits + 1);
}

} // namespace
