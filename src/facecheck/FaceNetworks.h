#pragma once

#include "facecheck/WeightFile.h"

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <array>

namespace facecheck {

using Descriptor = std::array<float, 128>;
using Landmarks = std::array<float, 136>; // x0, y0, x1, y1, ... as fractions of the input

// The ResNet-style descriptor network: a 150x150 face to 128 values.
class DescriptorNet {
public:
    static constexpr int kInputSize = 150;

    // Throws std::runtime_error when the weights do not fit the network.
    explicit DescriptorNet(const WeightFile& weights);

    // face: 150x150 BGR, 8 bits per channel.
    Descriptor compute(const cv::Mat& face);

private:
    cv::dnn::Net m_net;
};

// The 68-point landmark network: a 112x112 face to 68 points.
class LandmarkNet {
public:
    static constexpr int kInputSize = 112;

    // Throws std::runtime_error when the weights do not fit the network.
    explicit LandmarkNet(const WeightFile& weights);

    // face: 112x112 BGR, 8 bits per channel.
    Landmarks compute(const cv::Mat& face);

private:
    cv::dnn::Net m_net;
};

// Both networks take (pixel - mean) / 255 in RGB order.
cv::Mat networkInput(const cv::Mat& bgr, int size);

} // namespace facecheck
