#pragma once
// Faces that are harder to find than the fixture photos themselves, made from
// them: lowered contrast, a 15 degree turn, a face of about 140 pixels in a
// 600x600 portrait, strong light from one side. The face's place comes from
// the detector boxes recorded beside the fixtures.

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace hardfaces {

struct Case {
    std::string name;
    // photo and the face box in it -> the altered picture
    std::function<cv::Mat(const cv::Mat&, const cv::Rect2d&)> make;
};

// The recorded box of the package's SSD detector on a fixture photo.
inline cv::Rect2d recordedBox(const std::filesystem::path& faces, const std::string& photo,
                              const char* detector = "ssd")
{
    cv::FileStorage storage((faces / "reference" / "detector_boxes.json").string(), cv::FileStorage::READ);
    const cv::FileNode box = storage[detector][photo][0]["box"];
    return {static_cast<double>(box[0]), static_cast<double>(box[1]), static_cast<double>(box[2]),
            static_cast<double>(box[3])};
}

namespace detail {

inline cv::Mat turned(const cv::Mat& photo, const cv::Rect2d& face, double degrees)
{
    const cv::Point2f centre(static_cast<float>(face.x + face.width / 2), static_cast<float>(face.y + face.height / 2));
    cv::Mat out;
    cv::warpAffine(photo, out, cv::getRotationMatrix2D(centre, degrees, 1.0), photo.size(), cv::INTER_LINEAR,
                   cv::BORDER_REPLICATE);
    return out;
}

// The photo scaled so that the face is `width` pixels wide, in a 600x600
// portrait frame with the face a little above the middle.
inline cv::Mat framed(const cv::Mat& photo, const cv::Rect2d& face, double width)
{
    const double scale = width / face.width;
    cv::Mat scaled;
    cv::resize(photo, scaled, cv::Size(), scale, scale, scale < 1 ? cv::INTER_AREA : cv::INTER_CUBIC);
    const double cx = (face.x + face.width / 2) * scale, cy = (face.y + face.height / 2) * scale;
    const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, 300 - cx, 0, 1, 260 - cy);
    cv::Mat out;
    cv::warpAffine(scaled, out, shift, cv::Size(600, 600), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

} // namespace detail

inline std::vector<Case> cases()
{
    return {
        {"low contrast",
         [](const cv::Mat& photo, const cv::Rect2d&) {
             cv::Mat out;
             photo.convertTo(out, -1, 0.25, 128 * 0.75);
             return out;
         }},
        {"turned 15 degrees",
         [](const cv::Mat& photo, const cv::Rect2d& face) { return detail::turned(photo, face, 15); }},
        {"turned 20 degrees",
         [](const cv::Mat& photo, const cv::Rect2d& face) { return detail::turned(photo, face, -20); }},
        {"120 px face in 600x600",
         [](const cv::Mat& photo, const cv::Rect2d& face) { return detail::framed(photo, face, 120); }},
        {"160 px face in 600x600",
         [](const cv::Mat& photo, const cv::Rect2d& face) { return detail::framed(photo, face, 160); }},
        {"strong side light",
         [](const cv::Mat& photo, const cv::Rect2d& face) {
             // Twice as bright on the left, deep shade from the face's middle on.
             cv::Mat light(photo.size(), CV_32FC3);
             const double from = face.x + face.width / 4;
             for (int x = 0; x < photo.cols; ++x) {
                 const double t = std::clamp((x - from) / (face.width / 2), 0.0, 1.0);
                 light.col(x).setTo(cv::Scalar::all(2.0 - 1.85 * t));
             }
             cv::Mat out;
             photo.convertTo(out, CV_32FC3);
             out = out.mul(light);
             out.convertTo(out, CV_8UC3);
             return out;
         }},
    };
}

} // namespace hardfaces
