// The component as the program creates it: by identifier from the program
// folder the build laid out.

#include "core/face/FaceCheckContract.h"
#include "facecheck/Similarity.h"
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
using platform::Argument;
using platform::ComponentError;
using platform::ComponentObject;

const fs::path kFaces = fs::path(CANDICAM_TEST_DATA) / "faces";
const fs::path kProgram = CANDICAM_PROGRAM_DIR;
// The cascade file from the program folder is the default third argument of every comparison.
const fs::path kCascade = kProgram / "haarcascade_frontalface_alt.xml";

class FaceCompare : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A single component object, created by identifier through the program folder's registry,
        // serves the whole suite and is deleted in TearDownTestSuite. State it keeps between calls
        // carries from one test to the next.
        object = new ComponentObject(ComponentObject::create(
            platform::ComponentRegistry::ofProgramFolder(kProgram).file(), "ZorvexFace.FaceCheck"));
    }
    static void TearDownTestSuite() { delete object; }

    static int compare(const fs::path& onsite, const fs::path& registration, const fs::path& cascade = kCascade)
    {
        std::string a = onsite.string(), b = registration.string(), c = cascade.string();
        std::int32_t similarity = 0;
        // All four arguments go by reference. The similarity is an out-parameter written by the
        // call, and failures arrive as ComponentError.
        object->call("FaceCompare", {Argument::ref(a), Argument::ref(b), Argument::ref(c), Argument::ref(similarity)});
        return similarity;
    }

    static inline ComponentObject* object = nullptr;
    // Each test gets a fresh scratch folder; temp is its path.
    testsupport::TempFolder scratch{"candicam-faces"};
    fs::path temp = scratch.path();
};

TEST_F(FaceCompare, ScoresOnePersonFromSixtyAndTwoPeopleBelow)
{
    // Photos are tagged by person. Same-letter pairs must score at least 60 and different-letter
    // pairs below 60. Each pair is also compared in reverse and must give the same score, and a
    // photo compared with itself scores 100.
    const std::pair<const char*, char> photos[] = {
        {"obama.jpg", 'A'}, {"obama2.jpg", 'A'}, {"obama3.jpg", 'A'}, {"biden.jpg", 'B'}, {"biden2.jpg", 'B'}};
    for (std::size_t i = 0; i < std::size(photos); ++i) {
        for (std::size_t j = i + 1; j < std::size(photos); ++j) {
            const int similarity = compare(kFaces / photos[i].first, kFaces / photos[j].first);
            const std::string pair = std::string(photos[i].first) + " / " + photos[j].first;
            if (photos[i].second == photos[j].second)
                EXPECT_GE(similarity, 60) << pair;
            else
                EXPECT_LT(similarity, 60) << pair;
            EXPECT_EQ(compare(kFaces / photos[j].first, kFaces / photos[i].first), similarity) << pair << " swapped";
        }
    }
    EXPECT_EQ(compare(kFaces / "obama.jpg", kFaces / "obama.jpg"), 100);
}

TEST_F(FaceCompare, ScoresAnAlteredCopyOfAPhotoFromEighty)
{
    for (const char* photo : {"obama.jpg", "obama2.jpg", "obama3.jpg", "biden.jpg", "biden2.jpg"}) {
        const cv::Mat original = cv::imread((kFaces / photo).string());
        cv::Mat altered;
        // The copy is shifted 14 pixels right and 9 up, brightened by 30 and saved at JPEG quality
        // 60, and it must still score at least 80 against its original.
        const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 14, 0, 1, -9);
        cv::warpAffine(original, altered, shift, original.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        altered.convertTo(altered, -1, 1.0, 30); // brighter
        ASSERT_TRUE(cv::imwrite((temp / "copy.jpg").string(), altered, {cv::IMWRITE_JPEG_QUALITY, 60}));
        EXPECT_GE(compare(temp / "copy.jpg", kFaces / photo), 80) << photo;
    }
}

TEST_F(FaceCompare, ScoresZeroWhenAPictureShowsNoFace)
{
    // Random noise blurred with a 31x31 kernel gives a picture with no face, which scores 0 on
    // either side of the comparison.
    cv::Mat plain(240, 320, CV_8UC3);
    cv::randu(plain, 0, 256);
    cv::GaussianBlur(plain, plain, cv::Size(31, 31), 0);
    ASSERT_TRUE(cv::imwrite((temp / "noface.jpg").string(), plain));
    EXPECT_EQ(compare(temp / "noface.jpg", kFaces / "obama.jpg"), 0);
    EXPECT_EQ(compare(kFaces / "biden.jpg", temp / "noface.jpg"), 0);
}

TEST_F(FaceCompare, RaisesAnErrorNamingWhatCannotBeRead)
{
    std::ofstream(temp / "text.jpg") << "not a picture";
    std::ofstream(temp / "empty.jpg");
    // The on-site photo or the face-detection file; an unreadable on-site
    // photo carries the number callers skip it by.
    const std::tuple<std::array<fs::path, 3>, fs::path, std::int32_t> cases[] = {
        {{temp / "missing.jpg", kFaces / "obama.jpg", kCascade},
         temp / "missing.jpg",
         core::face::kOnsitePhotoUnreadable},
        {{temp / "empty.jpg", kFaces / "obama.jpg", kCascade}, temp / "empty.jpg", core::face::kOnsitePhotoUnreadable},
        {{temp / "text.jpg", kFaces / "obama.jpg", kCascade}, temp / "text.jpg", core::face::kOnsitePhotoUnreadable},
        {{kFaces, kFaces / "obama.jpg", kCascade}, kFaces, core::face::kOnsitePhotoUnreadable},
        // Also when the registration photo alone would score 0.
        {{temp / "text.jpg", temp / "empty.jpg", kCascade}, temp / "text.jpg", core::face::kOnsitePhotoUnreadable},
        {{temp / "missing.jpg", kFaces / "missing.jpg", kCascade},
         temp / "missing.jpg",
         core::face::kOnsitePhotoUnreadable},
        {{kFaces / "obama.jpg", kFaces / "obama2.jpg", temp / "missing.xml"}, temp / "missing.xml", 0},
        {{kFaces / "obama.jpg", kFaces / "obama2.jpg", temp / "text.jpg"}, temp / "text.jpg", 0},
    };
    // Each case gives the arguments, the path the description must name and the expected error
    // number. On-site photo errors carry kOnsitePhotoUnreadable even when the registration photo
    // is bad too; cascade errors carry 0. A folder passed as the on-site photo also counts as
    // unreadable.
    for (const auto& [args, culprit, number] : cases) {
        try {
            compare(args[0], args[1], args[2]);
            ADD_FAILURE() << culprit << " did not raise";
        } catch (const ComponentError& error) {
            EXPECT_EQ(error.code(), platform::ErrorCode::Raised);
            EXPECT_EQ(error.number(), number) << culprit;
            EXPECT_NE(error.description().find(culprit.string()), std::string::npos) << error.description();
            // rfind at position 0 checks that the description starts with "无法读取".
            EXPECT_EQ(error.description().rfind("无法读取", 0), 0u) << error.description();
        }
    }
    // The object still works after a failure.
    EXPECT_GE(compare(kFaces / "obama.jpg", kFaces / "obama3.jpg"), 60);
}

TEST_F(FaceCompare, AMissingOrUnreadableRegistrationPhotoScoresZero)
{
    std::ofstream(temp / "text.jpg") << "not a picture";
    std::ofstream(temp / "empty.jpg");
    // Unlike the on-site photo, a missing, empty, non-image or folder registration photo gives a
    // score of 0 rather than an error.
    for (const fs::path& registration : {temp / "missing.jpg", temp / "empty.jpg", temp / "text.jpg", kFaces}) {
        EXPECT_EQ(compare(kFaces / "obama.jpg", registration), 0) << registration;
        // Asked again (the object keeps what it learnt of registration photos).
        EXPECT_EQ(compare(kFaces / "obama2.jpg", registration), 0) << registration;
    }
    // A registration photo that appears later is read then.
    fs::copy_file(kFaces / "obama3.jpg", temp / "missing.jpg");
    EXPECT_GE(compare(kFaces / "obama.jpg", temp / "missing.jpg"), 60);
}

TEST_F(FaceCompare, RefusesCallsThatBreakTheContract)
{
    std::int32_t similarity = 0;
    // Both calls must throw: the first passes three arguments instead of four, and the second
    // passes an integer where a path belongs.
    EXPECT_THROW(object->call("FaceCompare", {"a.jpg", "b.jpg", Argument::ref(similarity)}), ComponentError);
    EXPECT_THROW(object->call("FaceCompare", {1, "b.jpg", kCascade.string(), Argument::ref(similarity)}),
                 ComponentError);
}

TEST_F(FaceCompare, CreationFailsWithADescriptionWhenTheModelsAreMissing)
{
    // The library is copied alone into a scratch folder and registered there. With no model files
    // beside it, creation fails with CannotCreateObject and the description names the manifest it
    // could not find.
    fs::copy_file(kProgram / "libZorvexFace.so", temp / "libZorvexFace.so");
    platform::registerComponentLibrary(temp / "libZorvexFace.so",
                                       platform::ComponentRegistry::ofProgramFolder(temp).file());
    try {
        ComponentObject::create(platform::ComponentRegistry::ofProgramFolder(temp).file(), "ZorvexFace.FaceCheck");
        ADD_FAILURE() << "created without models";
    } catch (const ComponentError& error) {
        EXPECT_EQ(error.code(), platform::ErrorCode::CannotCreateObject);
        EXPECT_NE(error.description().find("face_recognition_model-weights_manifest.json"), std::string::npos)
            << error.description();
    }
}

TEST(Similarity, MapsTheDistanceSoThatSixTenthsMeetsSixty)
{
    // The cases fit two lines that meet at 0.6 → 60. Below that, 100 − distance·200/3 (0.3 → 80,
    // 0.45 → 70). Above it, 60 − (distance − 0.6)·100, floored at 0 (0.61 → 59, 0.9 → 30, 1.2 →
    // 0).
    const std::pair<double, int> cases[] = {{0.0, 100}, {0.3, 80}, {0.45, 70}, {0.6, 60},
                                            {0.61, 59}, {0.9, 30}, {1.2, 0},   {1.5, 0}};
    for (const auto& [distance, similarity] : cases)
        EXPECT_EQ(facecheck::similarityFromDistance(distance), similarity) << distance;
}

} // namespace
