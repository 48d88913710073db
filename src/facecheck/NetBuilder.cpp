/*
 * Translates model weights into OpenCV dnn layers. Filters stored as [kh, kw, in, out] are
 * reordered into OpenCV's [out, in, kh, kw], and fully connected weights are transposed. A
 * per-channel scale and shift, when present, is folded into the filters and the bias, so no
 * separate scale layer is added. Every public layer method fills LayerParams and goes through add,
 * which names the layer, registers it and connects its inputs in order. Layer ids come back to the
 * caller, who must pass them as inputs to later calls, and finish fixes the backend and target
 * before the network is used.
 */
#include "facecheck/NetBuilder.h"

#include <stdexcept>

namespace facecheck {

namespace {

// [kh, kw, in, out] -> [out, in, kh, kw], each output's filter times
// scale[out] when given. Written in OpenCV's order, read from the file's.
cv::Mat toOihw(const TensorView& filters, const std::vector<float>* scale = nullptr)
{
    // The source is read as [kh, kw, in, out] in row-major order.
    const int kh = filters.dim(0), kw = filters.dim(1), in = filters.dim(2), out = filters.dim(3);
    const int sizes[] = {out, in, kh, kw};
    cv::Mat weights(4, sizes, CV_32F);
    const int taps = kh * kw;
    // The largest filters hold millions of values: spread the output
    // channels over the worker threads.
    cv::parallel_for_(cv::Range(0, out), [&](const cv::Range& outputs) {
        for (int o = outputs.start; o < outputs.end; ++o) {
            // Without a scale, each factor is 1 and the values are copied unchanged.
            const float factor = scale ? (*scale)[o] : 1.0f;
            // The destination block of output o starts at o * in * taps, and within it input i
            // starts at i * taps.
            float* dst = weights.ptr<float>() + static_cast<std::size_t>(o) * in * taps;
            for (int i = 0; i < in; ++i)
                for (int t = 0; t < taps; ++t)
                    *dst++ = filters.at((static_cast<std::size_t>(t) * in + i) * out + o) * factor;
        }
    });
    return weights;
}

cv::Mat rowOf(const std::vector<float>& values)
{
    // Wraps the vector's data only for the clone, so the blob owns its values apart from the
    // vector.
    return cv::Mat(1, static_cast<int>(values.size()), CV_32F, const_cast<float*>(values.data())).clone();
}

void setPadding(cv::dnn::LayerParams& params, Padding padding)
{
    // Equal top/bottom and left/right padding is passed as explicit pads. The one uneven pattern
    // accepted is 0 before and 1 after in both directions, as produced by Padding::same3x3(2). Any
    // other uneven pattern throws invalid_argument.
    if (padding.top != padding.bottom || padding.left != padding.right) {
        // OpenCV takes asymmetric padding only as TensorFlow's "same" mode.
        if (padding.top != 0 || padding.left != 0 || padding.bottom != 1 || padding.right != 1)
            throw std::invalid_argument("不支持的非对称填充");
        params.set("pad_mode", "SAME");
        return;
    }
    params.set("pad_t", padding.top);
    params.set("pad_l", padding.left);
    params.set("pad_b", padding.bottom);
    params.set("pad_r", padding.right);
}

} // namespace

NetBuilder::NetBuilder()
{
    m_net.setInputsNames({"input"});
}

int NetBuilder::add(const std::string& type, cv::dnn::LayerParams& params, const std::vector<int>& inputs)
{
    // The counter is pre-incremented, so names run Convolution1, ReLU2 and so on, and each name is
    // unique within this builder.
    const std::string name = type + std::to_string(++m_count);
    params.name = name;
    params.type = type;
    const int id = m_net.addLayer(name, type, params);
    // Output 0 of each listed layer feeds input i of the new layer, in the order given.
    for (std::size_t i = 0; i < inputs.size(); ++i)
        m_net.connect(inputs[i], 0, id, static_cast<int>(i));
    return id;
}

int NetBuilder::convolution(int input, cv::Mat weights, const std::vector<float>& bias, int stride, Padding padding,
                            int group)
{
    cv::dnn::LayerParams params;
    // Kernel size and output count are taken from the [out, in, kh, kw] blob itself.
    params.set("kernel_h", weights.size[2]);
    params.set("kernel_w", weights.size[3]);
    params.set("stride", stride);
    setPadding(params, padding);
    params.set("num_output", weights.size[0]);
    // With group equal to the channel count, each input channel is convolved by its own filter
    // (the depthwise case).
    params.set("group", group);
    // An empty bias turns the bias term off, and then only the weights blob is pushed.
    params.set("bias_term", !bias.empty());
    params.blobs.push_back(weights);
    if (!bias.empty())
        params.blobs.push_back(rowOf(bias));
    return add("Convolution", params, {input});
}

int NetBuilder::conv(int input, const TensorView& filters, const std::vector<float>& bias, int stride, Padding padding)
{
    return convolution(input, toOihw(filters), bias, stride, padding, 1);
}

int NetBuilder::scaledConv(int input, const TensorView& filters, const TensorView& bias, const TensorView& gamma,
                           const TensorView& beta, int stride, Padding padding)
{
    // (conv(x) + bias) * gamma + beta equals conv with filters times gamma plus bias * gamma +
    // beta. For example, bias 0.5, gamma 2 and beta -1 fold to a bias of 0.
    const std::vector<float> factors = gamma.values();
    std::vector<float> folded = bias.values();
    for (std::size_t o = 0; o < folded.size(); ++o)
        folded[o] = folded[o] * factors[o] + beta.at(o);
    return convolution(input, toOihw(filters, &factors), folded, stride, padding, 1);
}

int NetBuilder::depthwiseConv(int input, const TensorView& filters, int stride, Padding padding)
{
    // [kh, kw, C, 1] is [out = 1, in = C]: one filter per channel, [C, 1, kh, kw].
    const int channels = filters.dim(2);
    // With out = 1, toOihw gives [1, C, kh, kw], whose memory order matches [C, 1, kh, kw], so a
    // reshape is enough.
    cv::Mat weights = toOihw(filters);
    const int sizes[] = {channels, 1, filters.dim(0), filters.dim(1)};
    return convolution(input, weights.reshape(1, 4, sizes), {}, stride, padding, channels);
}

int NetBuilder::depthwiseConv(int input, const TensorView& filters, const std::vector<float>& scale,
                              const std::vector<float>& shift, int stride, Padding padding)
{
    const int channels = filters.dim(2);
    // Requires exactly one scale and one shift per channel.
    if (scale.size() != static_cast<std::size_t>(channels) || shift.size() != scale.size())
        throw std::invalid_argument("缩放与逐通道卷积核不符");
    cv::Mat weights = toOihw(filters);
    const int sizes[] = {channels, 1, filters.dim(0), filters.dim(1)};
    weights = weights.reshape(1, 4, sizes);
    const int taps = filters.dim(0) * filters.dim(1);
    // Each channel's taps form one contiguous row after the reshape, and all of them are
    // multiplied by that channel's scale.
    for (int c = 0; c < channels; ++c) {
        float* row = weights.ptr<float>() + static_cast<std::size_t>(c) * taps;
        for (int t = 0; t < taps; ++t)
            row[t] *= scale[c];
    }
    // The shift becomes the bias, which finishes y = conv(x) * scale + shift.
    return convolution(input, weights, shift, stride, padding, channels);
}

int NetBuilder::separableConv(int input, const WeightFile& weights, const std::string& name, int in, int out,
                              int stride)
{
    // The depthwise step keeps in channels and does all the striding. The pointwise 1x1 step then
    // maps in to out channels at stride 1.
    const int depthwise = depthwiseConv(input, weights.tensor(name + "/depthwise_filter", {3, 3, in, 1}), stride,
                                        Padding::same3x3(stride));
    return conv(depthwise, weights.tensor(name + "/pointwise_filter", {1, 1, in, out}),
                weights.tensor(name + "/bias", {out}).values(), 1, Padding::none());
}

int NetBuilder::relu(int input)
{
    cv::dnn::LayerParams params;
    return add("ReLU", params, {input});
}

int NetBuilder::leakyRelu(int input, float slope)
{
    cv::dnn::LayerParams params;
    // OpenCV's ReLU layer with a negative slope gives the leaky form. The default ReLU has none.
    params.set("negative_slope", slope);
    return add("ReLU", params, {input});
}

int NetBuilder::relu6(int input)
{
    cv::dnn::LayerParams params;
    params.set("min_value", 0.0f);
    params.set("max_value", 6.0f);
    return add("ReLU6", params, {input});
}

int NetBuilder::maxPoolSame(int input, int kernel, int stride)
{
    cv::dnn::LayerParams params;
    params.set("pool", "max");
    params.set("kernel_size", kernel);
    params.set("stride", stride);
    params.set("pad_mode", "SAME");
    return add("Pooling", params, {input});
}

int NetBuilder::maxPool(int input, int kernel, int stride)
{
    cv::dnn::LayerParams params;
    params.set("pool", "max");
    params.set("kernel_size", kernel);
    params.set("stride", stride);
    // Floor sizing: a 3x3 window at stride 2 turns 72 into 35.
    params.set("ceil_mode", false); // a partial window at the edge is dropped
    return add("Pooling", params, {input});
}

int NetBuilder::averagePool(int input, int kernel, int stride)
{
    cv::dnn::LayerParams params;
    params.set("pool", "ave");
    params.set("kernel_size", kernel);
    params.set("stride", stride);
    // With floor sizing a 2x2 stride-2 pool drops an odd last row and column, so 35 becomes 17.
    params.set("ceil_mode", false);
    return add("Pooling", params, {input});
}

int NetBuilder::globalAveragePool(int input)
{
    cv::dnn::LayerParams params;
    params.set("pool", "ave");
    // Averages every spatial position of each channel, so an HxWxC input becomes C values.
    params.set("global_pooling", true);
    return add("Pooling", params, {input});
}

int NetBuilder::sum(const std::vector<int>& inputs)
{
    cv::dnn::LayerParams params;
    params.set("operation", "sum");
    return add("Eltwise", params, inputs);
}

int NetBuilder::zeroPad(int input, const std::vector<int>& pairs)
{
    cv::dnn::LayerParams params;
    // The pairs go in flat, before and after for each axis in turn, so the vector needs eight
    // entries for a 4-D blob.
    params.set("paddings", cv::dnn::DictValue::arrayInt(pairs.data(), static_cast<int>(pairs.size())));
    params.set("value", 0.0);
    return add("Padding", params, {input});
}

int NetBuilder::fullyConnected(int input, const TensorView& weights, const std::vector<float>& bias)
{
    // [in, out] -> [out, in]
    const int in = weights.dim(0), out = weights.dim(1);
    // [in, out] is stored row-major, so weight (i, o) is at i * out + o and lands at row o, column
    // i. With in = 256 and out = 128, element (i = 1, o = 2) is read from index 130.
    cv::Mat transposed(out, in, CV_32F);
    for (int o = 0; o < out; ++o)
        for (int i = 0; i < in; ++i)
            transposed.at<float>(o, i) = weights.at(static_cast<std::size_t>(i) * out + o);
    cv::dnn::LayerParams params;
    params.set("num_output", out);
    params.set("bias_term", !bias.empty());
    params.blobs.push_back(transposed);
    if (!bias.empty())
        params.blobs.push_back(rowOf(bias));
    return add("InnerProduct", params, {input});
}

std::string NetBuilder::nameOf(int layer)
{
    // Returns the name add gave the layer, such as ReLU2.
    return m_net.getLayer(layer)->name;
}

cv::dnn::Net NetBuilder::finish()
{
    // Fixes OpenCV's own backend on the CPU, set before the network is first run.
    m_net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    m_net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    return m_net;
}

} // namespace facecheck
