/*
 * Builds two fixed OpenCV dnn graphs from a WeightFile through NetBuilder and runs them on one
 * face crop. The first is a residual network that turns a face into 128 values, and the second is
 * a stack of dense separable blocks that turns a face into 136 landmark values. Each block helper
 * adds its layers to the shared builder and returns the id of its last layer, and the constructors
 * pass that id on to the next block. compute checks the crop, turns it into a blob with
 * networkInput, runs a forward pass and copies out an output of fixed size.
 */
#include "facecheck/FaceNetworks.h"

#include "facecheck/NetBuilder.h"

#include <algorithm>
#include <stdexcept>

namespace facecheck {

namespace {

// Given in R, G, B order: with swapRB set, blobFromImage treats the mean as matching the swapped
// (RGB) channels.
const cv::Scalar kMeanRgb(122.782, 117.001, 104.298);

// One unit of the descriptor network: convolution and its folded scale.
int scaledConv(NetBuilder& net, const WeightFile& weights, const std::string& prefix, int input, int in, int out,
               int kernel, int stride, Padding padding)
{
    // The convolution bias and the scale's weights and biases each hold one value per output
    // channel.
    const std::vector<int> channels{out};
    return net.scaledConv(input, weights.tensor(prefix + "/conv/filters", {kernel, kernel, in, out}),
                          weights.tensor(prefix + "/conv/bias", channels),
                          weights.tensor(prefix + "/scale/weights", channels),
                          weights.tensor(prefix + "/scale/biases", channels), stride, padding);
}

// Both 3x3 convolutions use stride 1 and one pixel of padding, so size and channel count are
// unchanged and the sum with the block's input lines up. ReLU follows the first convolution and
// the sum, but not the second convolution.
int residual(NetBuilder& net, const WeightFile& weights, const std::string& name, int input, int channels)
{
    const int a = net.relu(scaledConv(net, weights, name + "/conv1", input, channels, channels, 3, 1, Padding::all(1)));
    const int c = scaledConv(net, weights, name + "/conv2", a, channels, channels, 3, 1, Padding::all(1));
    return net.relu(net.sum({c, input}));
}

// Stride-2 block. The shortcut is a 2x2 average pool (odd edge dropped) with
// zero channels appended when the block widens; when the convolution path
// comes out one pixel smaller, it gets a zero row and column at the end.
int down(NetBuilder& net, const WeightFile& weights, const std::string& name, int input, int in, int out, int inputSize)
{
    const int a = net.relu(scaledConv(net, weights, name + "/conv1", input, in, out, 3, 2, Padding::none()));
    int c = scaledConv(net, weights, name + "/conv2", a, out, out, 3, 1, Padding::all(1));
    // The unpadded 3x3 stride-2 size, compared with the floor-halving of the pool: 35 gives 17 and
    // 17, 17 gives 8 and 8, 8 gives 3 and 4, and 4 gives 1 and 2.
    const int convSize = (inputSize - 3) / 2 + 1;
    const int poolSize = inputSize / 2;
    // For input 8 the convolution gives 3 against the pool's 4, so one zero row and one zero
    // column are added after the last ones (pairs are N, C, H, W).
    if (convSize < poolSize)
        c = net.zeroPad(c, {0, 0, 0, 0, 0, poolSize - convSize, 0, poolSize - convSize});
    int shortcut = net.averagePool(input, 2, 2);
    // The pairs append out - in zero channels after the existing ones, for example 32 more when 32
    // widens to 64.
    if (out > in)
        shortcut = net.zeroPad(shortcut, {0, 0, 0, out - in, 0, 0, 0, 0});
    return net.relu(net.sum({c, shortcut}));
}

// Stride 2 halves the size by the same rule, for example 112 to 56. Only the first block, fed 3
// colour channels, uses a plain 3x3 convolution with bias. Each later convolution sees the ReLU of
// the sum of all earlier outputs, which all have out channels.
int denseBlock(NetBuilder& net, const WeightFile& weights, const std::string& name, int input, int in, int out,
               bool first)
{
    const int conv0 = first ? net.conv(input, weights.tensor(name + "/conv0/filters", {3, 3, in, out}),
                                       weights.tensor(name + "/conv0/bias", {out}).values(), 2, Padding::same3x3(2))
                            : net.separableConv(input, weights, name + "/conv0", in, out, 2);
    const int o1 = net.relu(conv0);
    const int o2 = net.separableConv(o1, weights, name + "/conv1", out, out, 1);
    const int o3 = net.separableConv(net.relu(net.sum({o1, o2})), weights, name + "/conv2", out, out, 1);
    const int o4 = net.separableConv(net.relu(net.sum({o1, o2, o3})), weights, name + "/conv3", out, out, 1);
    return net.relu(net.sum({o1, o2, o3, o4}));
}

// The output element count must be exactly N, or a runtime_error is thrown. The N floats are
// copied from the start of the output Mat.
template <std::size_t N>
std::array<float, N> run(cv::dnn::Net& net, const cv::Mat& input)
{
    net.setInput(input);
    const cv::Mat output = net.forward();
    if (output.total() != N)
        throw std::runtime_error("网络输出的大小不符");
    std::array<float, N> values;
    std::copy_n(output.ptr<float>(), N, values.begin());
    return values;
}

// Needs an exact size and 8-bit BGR, so the crop reaches the network at its own size and is not
// stretched by networkInput's resize.
void requireFace(const cv::Mat& face, int size)
{
    if (face.type() != CV_8UC3 || face.rows != size || face.cols != size)
        throw std::invalid_argument("网络只接受 " + std::to_string(size) + "x" + std::to_string(size) + " 的彩色图片");
}

} // namespace

cv::Mat networkInput(const cv::Mat& bgr, int size)
{
    // Subtracts the mean, multiplies by 1/255 and swaps B and R. The result is a 1x3xsize xsize
    // float blob, resized without cropping.
    return cv::dnn::blobFromImage(bgr, 1.0 / 255, cv::Size(size, size), kMeanRgb, /*swapRB=*/true, /*crop=*/false);
}

DescriptorNet::DescriptorNet(const WeightFile& weights)
{
    NetBuilder net;
    // A 7x7 stride-2 kernel without padding: (150 - 7) / 2 + 1 = 72.
    int x = net.relu(scaledConv(net, weights, "conv32_down", NetBuilder::kInput, 3, 32, 7, 2, Padding::none())); // 72
    // With partial windows dropped, (72 - 3) / 2 + 1 = 35.
    x = net.maxPool(x, 3, 2);                                                                                    // 35
    for (const char* name : {"conv32_1", "conv32_2", "conv32_3"})
        x = residual(net, weights, name, x, 32);
    x = down(net, weights, "conv64_down", x, 32, 64, 35); // 17
    for (const char* name : {"conv64_1", "conv64_2", "conv64_3"})
        x = residual(net, weights, name, x, 64);
    x = down(net, weights, "conv128_down", x, 64, 128, 17); // 8
    for (const char* name : {"conv128_1", "conv128_2"})
        x = residual(net, weights, name, x, 128);
    x = down(net, weights, "conv256_down", x, 128, 256, 8); // 4
    for (const char* name : {"conv256_1", "conv256_2"})
        x = residual(net, weights, name, x, 256);
    // At size 4 the convolution path gives 1 and the shortcut gives 2, so down pads the
    // convolution path.
    x = down(net, weights, "conv256_down_out", x, 256, 256, 4); // 2
    x = net.globalAveragePool(x);
    // Passing no bias turns the bias term off. As the last layer added, this layer's 128 values
    // are what forward() returns.
    net.fullyConnected(x, weights.tensor("fc", {256, 128}), {});
    m_net = net.finish();
}

Descriptor DescriptorNet::compute(const cv::Mat& face)
{
    requireFace(face, kInputSize);
    return run<128>(m_net, networkInput(face, kInputSize));
}

LandmarkNet::LandmarkNet(const WeightFile& weights)
{
    NetBuilder net;
    int x = denseBlock(net, weights, "dense0", NetBuilder::kInput, 3, 32, true); // 56
    x = denseBlock(net, weights, "dense1", x, 32, 64, false);                    // 28
    x = denseBlock(net, weights, "dense2", x, 64, 128, false);                   // 14
    x = denseBlock(net, weights, "dense3", x, 128, 256, false);                  // 7
    x = net.globalAveragePool(x);
    // 136 values, an x and a y for each of 68 points.
    net.fullyConnected(x, weights.tensor("fc/weights", {256, 136}), weights.tensor("fc/bias", {136}).values());
    m_net = net.finish();
}

Landmarks LandmarkNet::compute(const cv::Mat& face)
{
    requireFace(face, kInputSize);
    return run<136>(m_net, networkInput(face, kInputSize));
}

} // namespace facecheck
