#pragma once

#include "facecheck/WeightFile.h"

#include <opencv2/dnn.hpp>

#include <string>
#include <vector>

namespace facecheck {

// Padding of a convolution or pooling window, in pixels on each side.
struct Padding {
    int top = 0, left = 0, bottom = 0, right = 0;

    static Padding none() { return {}; }
    static Padding all(int n) { return {n, n, n, n}; }
    // TensorFlow's "same" rule for a 3x3 window: stride 1 pads one pixel on
    // every side; stride 2 on an even size pads only bottom and right.
    static Padding same3x3(int stride) { return stride == 1 ? all(1) : Padding{0, 0, 1, 1}; }
};

// Builds an OpenCV dnn network layer by layer from weights in the models'
// layout. Each call returns the new layer's id; 0 is the network's input.
class NetBuilder {
public:
    static constexpr int kInput = 0;

    NetBuilder();

    // Convolution + bias. filters: [kh, kw, in, out] as stored in the model
    // (transposed here to OpenCV's [out, in, kh, kw]); bias may be empty.
    int conv(int input, const TensorView& filters, const std::vector<float>& bias, int stride, Padding padding);
    // Convolution whose output channels are scaled afterwards (a folded batch
    // norm): y = conv(x)*gamma + beta, folded into the filters and the bias.
    int scaledConv(int input, const TensorView& filters, const TensorView& bias, const TensorView& gamma,
                   const TensorView& beta, int stride, Padding padding);
    // Depthwise 3x3 convolution without bias; filters: [3, 3, C, 1].
    int depthwiseConv(int input, const TensorView& filters, int stride, Padding padding);
    // Depthwise convolution followed by a per-channel scale and shift, folded
    // into the filters and a bias: y = conv(x)*scale + shift.
    int depthwiseConv(int input, const TensorView& filters, const std::vector<float>& scale,
                      const std::vector<float>& shift, int stride, Padding padding);
    // Depthwise 3x3 (padded by the "same" rule, no bias) then pointwise 1x1
    // with bias, from the tensors name/depthwise_filter [3, 3, in, 1],
    // name/pointwise_filter [1, 1, in, out] and name/bias [out].
    int separableConv(int input, const WeightFile& weights, const std::string& name, int in, int out, int stride);
    int relu(int input);
    // max(x, slope*x)
    int leakyRelu(int input, float slope);
    // min(max(x, 0), 6)
    int relu6(int input);
    int maxPool(int input, int kernel, int stride);
    // TensorFlow's "same" pooling: the output is ceil(size / stride); the
    // window never reaches beyond the input except at the bottom and right.
    int maxPoolSame(int input, int kernel, int stride);
    int averagePool(int input, int kernel, int stride);
    int globalAveragePool(int input);
    int sum(const std::vector<int>& inputs);
    // Constant zero padding; one (before, after) pair per axis of N, C, H, W.
    int zeroPad(int input, const std::vector<int>& pairs);
    // y = x * W (+ b); weights: [in, out] as stored in the model.
    int fullyConnected(int input, const TensorView& weights, const std::vector<float>& bias);

    // The name under which a layer's output is asked for.
    std::string nameOf(int layer);

    cv::dnn::Net finish();

private:
    int add(const std::string& type, cv::dnn::LayerParams& params, const std::vector<int>& inputs);
    int convolution(int input, cv::Mat weights, const std::vector<float>& bias, int stride, Padding padding, int group);

    cv::dnn::Net m_net;
    int m_count = 0;
};

} // namespace facecheck
