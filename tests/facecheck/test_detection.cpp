#include "facecheck/FaceAlignment.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The shortcut over the large window sizes must find the box of the full
// scan, for faces large and small relative to the picture.
TEST(FaceDetector, FindsTheSameLargestFaceAsTheFullScan)
{
    facecheck::FaceDetector detector(fs::path(CANDICAM_PROGRAM_DIR) / "haarcascade_frontalface_alt.xml");
    int found = 0, cases = 0;
    for (const char* photo : {"obama.jpg", "obama2.jpg", "obama3.jpg", "biden.jpg", "biden2.jpg"}) {
        const cv::Mat picture = cv::imread((fs::path(CANDICAM_TEST_DATA) / "faces" / photo).string());
        for (const double scale : {0.5, 0.75, 1.0, 1.6}) {
            cv::Mat scaled;
            cv::resize(picture, scaled, cv::Size(), scale, scale, cv::INTER_AREA);
            // Also with the face small in a wide frame.
            cv::Mat framed(scaled.rows, scaled.cols * 3, CV_8UC3, cv::Scalar(128, 128, 128));
            scaled.copyTo(framed(cv::Rect(scaled.cols, 0, scaled.cols, scaled.rows)));
            for (const cv::Mat& image : {scaled, framed}) {
                const auto full = detector.largestFaceFullScan(image);
                found += full.has_value();
                ++cases;
                EXPECT_EQ(detector.largestFace(image), full)
                    << photo << " at " << scale << ", " << image.cols << " wide";
            }
        }
    }
    EXPECT_GE(found, cases * 3 / 4); // the comparison is about faces, mostly
}

} // namespace
