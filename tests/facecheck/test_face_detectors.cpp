// The detector networks against the boxes the model package's own runtime
// finds (tests/data/faces/reference/detector_boxes.json, made by the script
// beside it), and the comparison on faces that are harder to find.

#include "facecheck/DetectorNetworks.h"
#include "facecheck/FaceChecker.h"
#include "facecheck/Similarity.h"
#include "facecheck/hard_faces.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

const fs::path kFaces = fs::path(CANDICAM_TEST_DATA) / "faces";
const fs::path kModels = CANDICAM_MODELS_DIR;
const fs::path kCascade = fs::path(CANDICAM_PROGRAM_DIR) / "haarcascade_frontalface_alt.xml";
// Photo names are given without the extension. The same five serve the recorded boxes, the hard
// cases and the margins.
const char* const kPhotos[] = {"obama", "obama2", "obama3", "biden", "biden2"};

cv::Mat photo(const std::string& name)
{
    return cv::imread((kFaces / (name + ".jpg")).string());
}

// Works for any detector whose detect takes a picture and returns Detections. The key picks the
// "ssd" or "tiny" section of the recorded JSON. The counts must match first, and ASSERT stops the
// test if they differ. Boxes are then compared in recorded order: each coordinate within 2 pixels
// and each score within 0.05.
template <class Detector>
void expectRecordedBoxes(Detector& detector, const char* key)
{
    cv::FileStorage storage((kFaces / "reference" / "detector_boxes.json").string(), cv::FileStorage::READ);
    for (const char* name : kPhotos) {
        const std::vector<facecheck::Detection> found = detector.detect(photo(name));
        const cv::FileNode recorded = storage[key][name];
        ASSERT_EQ(found.size(), recorded.size()) << key << " " << name;
        for (std::size_t i = 0; i < found.size(); ++i) {
            const cv::FileNode box = recorded[static_cast<int>(i)]["box"];
            const cv::Rect2f& b = found[i].box;
            const float values[] = {b.x, b.y, b.width, b.height};
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(values[k], static_cast<double>(box[k]), 2.0) << key << " " << name << " coordinate " << k;
            EXPECT_NEAR(found[i].score, static_cast<double>(recorded[static_cast<int>(i)]["score"]), 0.05)
                << key << " " << name;
        }
    }
}

TEST(DetectorNetworks, FindTheBoxesThatThePackagesRuntimeFinds)
{
    // Each network is built from its own weight manifest in the models folder.
    facecheck::SsdFaceDetector ssd(facecheck::WeightFile::load(kModels / facecheck::SsdFaceDetector::kManifest));
    expectRecordedBoxes(ssd, "ssd");
    facecheck::TinyFaceDetector tiny(facecheck::WeightFile::load(kModels / facecheck::TinyFaceDetector::kManifest));
    expectRecordedBoxes(tiny, "tiny");
}

TEST(DetectorNetworks, FindNothingOnAPlainPicture)
{
    // Blurred noise gives a picture with no face, and neither network may report a box on it.
    cv::Mat plain(300, 400, CV_8UC3);
    cv::randu(plain, 0, 256);
    cv::GaussianBlur(plain, plain, cv::Size(41, 41), 0);
    facecheck::TinyFaceDetector tiny(facecheck::WeightFile::load(kModels / facecheck::TinyFaceDetector::kManifest));
    facecheck::SsdFaceDetector ssd(facecheck::WeightFile::load(kModels / facecheck::SsdFaceDetector::kManifest));
    EXPECT_TRUE(tiny.detect(plain).empty());
    EXPECT_TRUE(ssd.detect(plain).empty());
}

class HardFaces : public ::testing::Test {
protected:
    // One FaceChecker loaded from the models folder is shared by the suite.
    static void SetUpTestSuite() { checker = new facecheck::FaceChecker(kModels); }
    static void TearDownTestSuite() { delete checker; }
    static inline facecheck::FaceChecker* checker = nullptr;
};

// Every altered photo still matches its original from 60 on; the table holds
// faces that the cascade alone misses, and the networks find those.
TEST_F(HardFaces, MatchTheirOriginalsIncludingFacesTheCascadeMisses)
{
    // The cascade only decides which altered photos count as misses. For each miss, the checker's
    // own detection must still find a face. Every pair is then described with the cascade path and
    // must map to at least 60. At least two misses ensure the table actually reaches the network
    // path.
    facecheck::FaceDetector cascade(kCascade);
    int cascadeMisses = 0;
    for (const hardfaces::Case& hard : hardfaces::cases()) {
        for (const char* name : kPhotos) {
            const cv::Mat original = photo(name);
            const cv::Mat altered = hard.make(original, hardfaces::recordedBox(kFaces, name));
            const std::string what = hard.name + ", " + name;
            if (!cascade.largestFace(altered)) {
                ++cascadeMisses;
                EXPECT_FALSE(checker->detectFaces(altered).empty()) << what;
            }
            const auto a = checker->describe(facecheck::Picture::fromMat(altered), kCascade);
            const auto b = checker->describe(facecheck::Picture::fromMat(original), kCascade);
            ASSERT_TRUE(a && b) << what;
            EXPECT_GE(facecheck::similarityFromDistance(facecheck::descriptorDistance(*a, *b)), 60) << what;
        }
    }
    EXPECT_GE(cascadeMisses, 2);
}

// The fixtures keep wide margins: one person within 0.5, two people from 0.7.
TEST_F(HardFaces, FixturesKeepWideMargins)
{
    std::vector<facecheck::Descriptor> descriptors;
    for (const char* name : kPhotos) {
        const auto descriptor =
            checker->describe(facecheck::Picture::read(kFaces / (std::string(name) + ".jpg")), kCascade);
        ASSERT_TRUE(descriptor) << name;
        descriptors.push_back(*descriptor);
    }
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        for (std::size_t j = i + 1; j < descriptors.size(); ++j) {
            const double distance = facecheck::descriptorDistance(descriptors[i], descriptors[j]);
            // Same person is decided by the first four letters of the name, which split "obam…"
            // from "bide…".
            const bool samePerson = std::string(kPhotos[i]).substr(0, 4) == std::string(kPhotos[j]).substr(0, 4);
            if (samePerson)
                EXPECT_LE(distance, 0.50) << kPhotos[i] << " / " << kPhotos[j];
            else
                EXPECT_GE(distance, 0.70) << kPhotos[i] << " / " << kPhotos[j];
        }
    }
}

} // namespace
