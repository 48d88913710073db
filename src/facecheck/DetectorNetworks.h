#pragma once

#include "facecheck/WeightFile.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <optional>
#include <string>
#include <vector>

namespace facecheck {

// A face that a detector network found: its box in picture pixels (it may
// reach beyond the picture) and its confidence (0-1).
struct Detection {
    cv::Rect2f box;
    float score = 0;
};

// The largest of the boxes, cut to the picture and rounded to whole pixels;
// nullopt when there is none or nothing of it lies inside.
std::optional<cv::Rect> largestBox(const std::vector<Detection>& detections, cv::Size picture);

// Both detectors see the picture scaled so that its longer side fills a
// square input, at the top left, the rest black.
class SquareInput {
public:
    SquareInput(const cv::Mat& bgr, int size);

    const cv::Mat& canvas() const { return m_canvas; }
    // A position in fractions of the square input, in picture pixels.
    float pictureX(float fraction) const { return fraction * m_toPictureX; }
    float pictureY(float fraction) const { return fraction * m_toPictureY; }

private:
    cv::Mat m_canvas;
    float m_toPictureX = 0;
    float m_toPictureY = 0;
};

// SSD on MobileNet v1: a 512x512 input at (x / 127.5 - 1) in RGB; boxes from
// 5118 fixed anchors on six feature maps; faces from a confidence above 0.5,
// overlaps of more than half suppressed, at most 100 faces.
class SsdFaceDetector {
public:
    static constexpr const char* kManifest = "ssd_mobilenetv1_model-weights_manifest.json";
    static constexpr int kInputSize = 512;
    static constexpr float kMinConfidence = 0.5f;

    // Throws std::runtime_error when the weights do not fit the network.
    explicit SsdFaceDetector(const WeightFile& weights);

    std::vector<Detection> detect(const cv::Mat& bgr);

private:
    cv::dnn::Net m_net;
    std::vector<std::string> m_outputs; // box encodings, then class scores, of each predictor in turn
    std::vector<int> m_anchorsPerCell;
    std::vector<cv::Vec4f> m_anchors; // top, left, bottom, right as fractions of the input
};

// The tiny face detector (a small YOLO v2 with separable convolutions): a
// 416x416 input at (x - mean) / 255 in RGB; 13x13 cells of 5 anchor boxes;
// faces from a confidence above 0.5, overlaps above 0.4 suppressed.
class TinyFaceDetector {
public:
    static constexpr const char* kManifest = "tiny_face_detector_model-weights_manifest.json";
    static constexpr int kInputSize = 416;
    static constexpr float kMinConfidence = 0.5f;

    // Throws std::runtime_error when the weights do not fit the network.
    explicit TinyFaceDetector(const WeightFile& weights);

    std::vector<Detection> detect(const cv::Mat& bgr);

private:
    cv::dnn::Net m_net;
};

} // namespace facecheck
