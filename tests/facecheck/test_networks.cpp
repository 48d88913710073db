// The two networks against the values the models' own runtime computes from
// the same inputs (tests/data/faces/reference).

#include "facecheck/FaceNetworks.h"
#include "facecheck/WeightFile.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

const fs::path kFaces = fs::path(CANDICAM_TEST_DATA) / "faces";
const fs::path kModels = fs::path(CANDICAM_MODELS_DIR);

// Reads one photo's list of numbers under the given key from the reference JSON. A missing photo
// or key yields an empty vector, which expectClose then rejects by its size.
std::vector<float> referenceValues(const std::string& photo, const std::string& key)
{
    cv::FileStorage storage((kFaces / "reference" / "reference.json").string(), cv::FileStorage::READ);
    std::vector<float> values;
    for (const cv::FileNode& value : storage[photo][key])
        values.push_back(static_cast<float>(static_cast<double>(value)));
    return values;
}

cv::Mat referenceInput(const std::string& photo, int size)
{
    // The inputs are already cut and scaled to each network's size, so only the networks are
    // tested. A missing file gives an empty image whose width of 0 fails the check below.
    cv::Mat image = cv::imread((kFaces / "reference" / (photo + "_" + std::to_string(size) + ".png")).string());
    EXPECT_EQ(image.cols, size);
    return image;
}

template <std::size_t N>
void expectClose(const std::array<float, N>& actual, const std::vector<float>& expected, const std::string& what)
{
    ASSERT_EQ(expected.size(), N) << what;
    // Compares by the largest absolute difference, so one bad element fails the test even when
    // every other element matches exactly.
    double worst = 0;
    for (std::size_t i = 0; i < N; ++i)
        worst = std::max(worst, std::abs(double(actual[i]) - expected[i]));
    EXPECT_LE(worst, 1e-4) << what;
}

class Networks : public ::testing::TestWithParam<const char*> {
protected:
    // Both networks are loaded once and shared by all five photo parameters, then deleted when the
    // suite ends.
    static void SetUpTestSuite()
    {
        descriptor = new facecheck::DescriptorNet(
            facecheck::WeightFile::load(kModels / "face_recognition_model-weights_manifest.json"));
        landmarks = new facecheck::LandmarkNet(
            facecheck::WeightFile::load(kModels / "face_landmark_68_model-weights_manifest.json"));
    }
    static void TearDownTestSuite()
    {
        delete descriptor;
        delete landmarks;
    }
    static inline facecheck::DescriptorNet* descriptor = nullptr;
    static inline facecheck::LandmarkNet* landmarks = nullptr;
};

TEST_P(Networks, ReproduceTheReferenceValues)
{
    const std::string photo = GetParam();
    // The descriptor network is fed the 150-pixel input and the landmark network the 112-pixel
    // one, matching the reference file names.
    expectClose(descriptor->compute(referenceInput(photo, 150)), referenceValues(photo, "descriptor"),
                photo + " descriptor");
    expectClose(landmarks->compute(referenceInput(photo, 112)), referenceValues(photo, "landmarks"),
                photo + " landmarks");
}

INSTANTIATE_TEST_SUITE_P(Faces, Networks, ::testing::Values("obama", "obama2", "obama3", "biden", "biden2"));

} // namespace
