#pragma once

#include "facecheck/FaceNetworks.h"

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include <filesystem>
#include <optional>

namespace facecheck {

// Haar-cascade face detection on the equalised grey picture: scale factor
// 1.1, 3 neighbours, faces from 40 pixels. The fallback when the detector
// networks find no face.
class FaceDetector {
public:
    static constexpr int kMinFace = 40;

    // Throws std::runtime_error when the cascade cannot be read.
    explicit FaceDetector(const std::filesystem::path& cascade);

    // The largest face box in a BGR picture; nullopt when there is none.
    //
    // The scan of the small window sizes costs most. When a first scan of
    // the large sizes only (from a fifth of the picture's shorter side) finds
    // a face well above that bound, no face of the full scan can be larger,
    // and the rest is skipped; otherwise the full scan runs. Both give the
    // same box: the raw detections that group into a face that large all lie
    // among the large sizes.
    std::optional<cv::Rect> largestFace(const cv::Mat& bgr);

    // The largest face of the full scan, for comparison.
    std::optional<cv::Rect> largestFaceFullScan(const cv::Mat& bgr);

private:
    std::optional<cv::Rect> largest(const cv::Mat& grey, int minFace);

    cv::CascadeClassifier m_cascade;
};

// The landmark network's input: the face box padded to a centred square
// (black) and resized to 112x112.
cv::Mat landmarkInput(const cv::Mat& bgr, const cv::Rect& box);

// The square that the descriptor network sees, from the landmarks (fractions
// of the box): its side comes from the distances of the mouth to the eyes, its
// centre from the mean of eyes and mouth. Empty when the points are
// degenerate.
cv::Rect alignedSquare(const Landmarks& landmarks, const cv::Rect& box);

// The descriptor network's input: the square cut out (black outside the
// picture) and resized to 150x150.
cv::Mat descriptorInput(const cv::Mat& bgr, const cv::Rect& square);

} // namespace facecheck
