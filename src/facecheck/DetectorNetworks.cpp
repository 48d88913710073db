/*
 * Two face detectors each wire an OpenCV dnn network once in the constructor, through NetBuilder,
 * from named tensors of a WeightFile, then decode one picture per detect call. Both fit the
 * picture into the top-left of a black square canvas with SquareInput and turn raw outputs into
 * scored boxes above kMinConfidence. They keep the best of overlapping boxes with suppressOverlaps
 * and return Detections in picture pixels. The SSD one reads six feature maps against 5118 stored
 * anchors, the tiny one a single grid with five fixed anchor sizes. largestBox reduces such a list
 * to one whole-pixel rectangle inside the picture.
 */
#include "facecheck/DetectorNetworks.h"

#include "facecheck/NetBuilder.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace facecheck {

namespace {

float sigmoid(float x)
{
    return 1.0f / (1.0f + std::exp(-x));
}

float overlap(const cv::Rect2f& a, const cv::Rect2f& b)
{
    // Intersection over union: two 10x10 boxes sharing a 5x10 strip give 50/150, about 0.33; an
    // empty union gives 0.
    const float inside = (a & b).area();
    const float both = a.area() + b.area() - inside;
    return both > 0 ? inside / both : 0.0f;
}

// Greedy suppression: the most confident box first; a box that overlaps one
// already kept by more than maxOverlap (intersection over union) goes.
std::vector<std::size_t> suppressOverlaps(const std::vector<cv::Rect2f>& boxes, const std::vector<float>& scores,
                                          float maxOverlap, std::size_t maxCount)
{
    std::vector<std::size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, std::greater<>{}, [&](std::size_t i) { return scores[i]; });
    std::vector<std::size_t> kept;
    for (const std::size_t candidate : order) {
        // The stable sort keeps input order among equal scores; the result lists indices by
        // falling score and stops at maxCount.
        if (kept.size() >= maxCount)
            break;
        // Only kept boxes suppress, so a box dropped for overlap cannot in turn remove a weaker
        // one.
        if (std::ranges::none_of(kept, [&](std::size_t k) { return overlap(boxes[candidate], boxes[k]) > maxOverlap; }))
            kept.push_back(candidate);
    }
    return kept;
}

void requirePicture(const cv::Mat& bgr)
{
    // Anything but a non-empty 8-bit, 3-channel picture throws std::invalid_argument before any
    // resizing.
    if (bgr.type() != CV_8UC3 || bgr.empty())
        throw std::invalid_argument("人脸检测只接受彩色图片");
}

// One layer of the SSD's MobileNet: convolution, its folded batch-norm
// offset as the bias, clipped at 6.
int pointwise(NetBuilder& net, const WeightFile& weights, const std::string& prefix, int input, int in, int out,
              int kernel, int stride)
{
    // Weights are read as kernel x kernel x in x out; a 1x1 kernel needs no padding, and the 3x3
    // ones get same3x3 for their stride.
    const int conv = net.conv(input, weights.tensor(prefix + "/weights", {kernel, kernel, in, out}),
                              weights.tensor(prefix + "/convolution_bn_offset", {out}).values(), stride,
                              kernel == 1 ? Padding::none() : Padding::same3x3(stride));
    return net.relu6(conv);
}

// Depthwise 3x3 with its batch norm folded in, clipped at 6.
int depthwise(NetBuilder& net, const WeightFile& weights, int index, int input, int channels, int stride)
{
    constexpr float kEpsilon = 0.0010000000474974513f;
    const std::string prefix = "MobilenetV1/Conv2d_" + std::to_string(index) + "_depthwise";
    const std::vector<int> shape{channels};
    const std::vector<float> gamma = weights.tensor(prefix + "/BatchNorm/gamma", shape).values();
    const std::vector<float> beta = weights.tensor(prefix + "/BatchNorm/beta", shape).values();
    const std::vector<float> mean = weights.tensor(prefix + "/BatchNorm/moving_mean", shape).values();
    const std::vector<float> variance = weights.tensor(prefix + "/BatchNorm/moving_variance", shape).values();
    std::vector<float> scale(channels), shift(channels);
    for (int c = 0; c < channels; ++c) {
        // Folds the norm into a per-channel affine step, scale*v+shift =
        // gamma*(v-mean)/sqrt(variance+eps)+beta; with gamma 2, variance near 4, mean 0.5 and beta
        // 0.2 this gives scale 1 and shift -0.3.
        scale[c] = gamma[c] / std::sqrt(variance[c] + kEpsilon);
        shift[c] = beta[c] - mean[c] * scale[c];
    }
    return net.relu6(net.depthwiseConv(input, weights.tensor(prefix + "/depthwise_weights", {3, 3, channels, 1}), scale,
                                       shift, stride, Padding::same3x3(stride)));
}

int predictor(NetBuilder& net, const WeightFile& weights, const std::string& prefix, int input, int in, int out)
{
    // A 1x1 convolution with biases and no activation, so its outputs stay raw for detect to
    // decode.
    return net.conv(input, weights.tensor(prefix + "/weights", {1, 1, in, out}),
                    weights.tensor(prefix + "/biases", {out}).values(), 1, Padding::none());
}

} // namespace

std::optional<cv::Rect> largestBox(const std::vector<Detection>& detections, cv::Size picture)
{
    // Stays nullopt when no box keeps a positive area after clamping.
    std::optional<cv::Rect> largest;
    for (const Detection& detection : detections) {
        const cv::Rect2f& b = detection.box;
        // Each edge is rounded and clamped on its own, so a box partly outside is cut to the
        // visible part: x from -3.4 to 20.6 on a 16-wide picture gives 0 to 16.
        const int left = std::clamp(static_cast<int>(std::lround(b.x)), 0, picture.width);
        const int top = std::clamp(static_cast<int>(std::lround(b.y)), 0, picture.height);
        const int right = std::clamp(static_cast<int>(std::lround(b.x + b.width)), 0, picture.width);
        const int bottom = std::clamp(static_cast<int>(std::lround(b.y + b.height)), 0, picture.height);
        const cv::Rect box(left, top, right - left, bottom - top);
        // Strictly larger wins, so among equal areas the earlier detection stays.
        if (box.width > 0 && box.height > 0 && (!largest || box.area() > largest->area()))
            largest = box;
    }
    return largest;
}

SquareInput::SquareInput(const cv::Mat& bgr, int size)
{
    requirePicture(bgr);
    // The longer side is scaled to size: a 640x480 picture at size 300 gives scale 0.46875, width
    // 300 and height 225.
    const double scale = double(size) / std::max(bgr.cols, bgr.rows);
    const int width = std::clamp(static_cast<int>(std::lround(bgr.cols * scale)), 1, size);
    const int height = std::clamp(static_cast<int>(std::lround(bgr.rows * scale)), 1, size);
    m_canvas = cv::Mat(size, size, CV_8UC3, cv::Scalar::all(0));
    // Resized into the top-left corner, with the rest left black; shrinking uses area averaging,
    // enlarging bilinear.
    cv::resize(bgr, m_canvas(cv::Rect(0, 0, width, height)), cv::Size(width, height), 0, 0,
               scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    // Canvas-to-picture factors: in that example both are 640, since the picture fills 300 of 300
    // columns and 225 of 300 rows.
    m_toPictureX = float(size) / width * bgr.cols;
    m_toPictureY = float(size) / height * bgr.rows;
}

SsdFaceDetector::SsdFaceDetector(const WeightFile& weights)
{
    NetBuilder net;
    int x = pointwise(net, weights, "MobilenetV1/Conv2d_0_pointwise", NetBuilder::kInput, 3, 32, 3, 2); // 256
    struct Pair {
        int in, out, stride;
    };
    // Input channels, output channels and depthwise stride for backbone layers 1 to 13; each in
    // equals the previous out.
    constexpr Pair pairs[] = {{32, 64, 1},   {64, 128, 2},   {128, 128, 1},  {128, 256, 2}, {256, 256, 1},
                              {256, 512, 2}, {512, 512, 1},  {512, 512, 1},  {512, 512, 1}, {512, 512, 1},
                              {512, 512, 1}, {512, 1024, 2}, {1024, 1024, 1}};
    int conv11 = 0;
    for (int i = 1; i <= 13; ++i) {
        const Pair& pair = pairs[i - 1];
        x = depthwise(net, weights, i, x, pair.in, pair.stride);
        x = pointwise(net, weights, "MobilenetV1/Conv2d_" + std::to_string(i) + "_pointwise", x, pair.in, pair.out, 1,
                      1);
        if (i == 11)
            conv11 = x; // 32x32x512
    }
    // x: 16x16x1024. Extra feature maps of 8, 4, 2 and 1 cells.
    const int conv0 = pointwise(net, weights, "Prediction/Conv2d_0_pointwise", x, 1024, 256, 1, 1);
    const int conv1 = pointwise(net, weights, "Prediction/Conv2d_1_pointwise", conv0, 256, 512, 3, 2);
    const int conv2 = pointwise(net, weights, "Prediction/Conv2d_2_pointwise", conv1, 512, 128, 1, 1);
    const int conv3 = pointwise(net, weights, "Prediction/Conv2d_3_pointwise", conv2, 128, 256, 3, 2);
    const int conv4 = pointwise(net, weights, "Prediction/Conv2d_4_pointwise", conv3, 256, 128, 1, 1);
    const int conv5 = pointwise(net, weights, "Prediction/Conv2d_5_pointwise", conv4, 128, 256, 3, 2);
    const int conv6 = pointwise(net, weights, "Prediction/Conv2d_6_pointwise", conv5, 256, 64, 1, 1);
    const int conv7 = pointwise(net, weights, "Prediction/Conv2d_7_pointwise", conv6, 64, 128, 3, 2);

    // This order fixes the order of m_outputs and so of the anchor walk in detect.
    const std::pair<int, int> maps[] = {{conv11, 512}, {x, 1024},    {conv1, 512},
                                        {conv3, 256},  {conv5, 256}, {conv7, 128}};
    for (std::size_t i = 0; i < std::size(maps); ++i) {
        const auto [map, channels] = maps[i];
        // Cells times anchors: 32*32*3 + 16*16*6 + 8*8*6 + 4*4*6 + 2*2*6 + 1*6 =
        // 3072+1536+384+96+24+6 = 5118, the anchor count read below.
        const int anchors = i == 0 ? 3 : 6;
        const std::string prefix = "Prediction/BoxPredictor_" + std::to_string(i);
        // For each map, box encodings (4 per anchor) are pushed before class scores (3 per
        // anchor), so detect finds them at 2p and 2p+1.
        m_outputs.push_back(
            net.nameOf(predictor(net, weights, prefix + "/BoxEncodingPredictor", map, channels, anchors * 4)));
        m_outputs.push_back(
            net.nameOf(predictor(net, weights, prefix + "/ClassPredictor", map, channels, anchors * 3)));
        m_anchorsPerCell.push_back(anchors);
    }
    m_net = net.finish();

    const TensorView anchors = weights.tensor("Output/extra_dim", {1, 5118, 4});
    m_anchors.resize(5118);
    for (std::size_t i = 0; i < m_anchors.size(); ++i)
        m_anchors[i] =
            cv::Vec4f(anchors.at(4 * i), anchors.at(4 * i + 1), anchors.at(4 * i + 2), anchors.at(4 * i + 3));
}

std::vector<Detection> SsdFaceDetector::detect(const cv::Mat& bgr)
{
    const SquareInput input(bgr, kInputSize);
    // Subtracting 127.5, then scaling by 1/127.5, maps pixel values 0..255 to -1..1; swapRB feeds
    // the network RGB.
    m_net.setInput(cv::dnn::blobFromImage(input.canvas(), 1 / 127.5, cv::Size(), cv::Scalar::all(127.5),
                                          /*swapRB=*/true,
                                          /*crop=*/false));
    std::vector<cv::Mat> outputs;
    m_net.forward(outputs, m_outputs);

    std::vector<cv::Rect2f> boxes; // in fractions of the input: x left, y top
    std::vector<float> scores;
    std::size_t anchor = 0;
    for (std::size_t p = 0; p < m_anchorsPerCell.size(); ++p) {
        const cv::Mat& encodings = outputs[2 * p];
        const cv::Mat& classes = outputs[2 * p + 1];
        const int count = m_anchorsPerCell[p];
        // Outputs are N x C x rows x cols, so channel k of a cell sits at k*plane + cell.
        const int rows = encodings.size[2], cols = encodings.size[3];
        const std::size_t plane = static_cast<std::size_t>(rows) * cols;
        const float* enc = encodings.ptr<float>();
        const float* cls = classes.ptr<float>();
        for (int cell = 0; cell < rows * cols; ++cell) {
            // anchor counts every anchor, skipped or not, so it stays aligned with m_anchors.
            for (int a = 0; a < count; ++a, ++anchor) {
                // More network boxes than stored anchors throws rather than reading past
                // m_anchors.
                if (anchor >= m_anchors.size())
                    throw std::runtime_error("人脸检测网络输出的框多于锚点");
                const float score = sigmoid(cls[(3 * a + 1) * plane + cell]);
                // The negated test also drops a NaN score.
                if (!(score > kMinConfidence))
                    continue;
                const cv::Vec4f& box = m_anchors[anchor];
                const float height = box[2] - box[0], width = box[3] - box[1];
                const float centreY = box[0] + height / 2, centreX = box[1] + width / 2;
                // Offsets scale the anchor size by 1/10, and sizes use exp of 1/5 the encoding: an
                // anchor from 0.4 to 0.6 with y encoding 1 and height encoding 0 gives centre 0.52
                // and half height 0.1, so y runs from 0.42 to 0.62.
                const float y = enc[(4 * a) * plane + cell] / 10 * height + centreY;
                const float x = enc[(4 * a + 1) * plane + cell] / 10 * width + centreX;
                const float halfHeight = std::exp(enc[(4 * a + 2) * plane + cell] / 5) * height / 2;
                const float halfWidth = std::exp(enc[(4 * a + 3) * plane + cell] / 5) * width / 2;
                boxes.emplace_back(x - halfWidth, y - halfHeight, 2 * halfWidth, 2 * halfHeight);
                scores.push_back(score);
            }
        }
    }
    // Fewer boxes than anchors also throws, so the network and the anchor tensor must agree
    // exactly.
    if (anchor != m_anchors.size())
        throw std::runtime_error("人脸检测网络输出的框少于锚点");

    std::vector<Detection> faces;
    // Overlaps above 0.5 are dropped, and at most 100 faces remain.
    for (const std::size_t i : suppressOverlaps(boxes, scores, 0.5f, 100)) {
        const cv::Rect2f& b = boxes[i];
        // Clipped to the canvas, 0 to 1, before mapping to picture pixels.
        const float top = std::max(0.0f, b.y), bottom = std::min(1.0f, b.y + b.height);
        const float left = std::max(0.0f, b.x), right = std::min(1.0f, b.x + b.width);
        const float x0 = input.pictureX(left), y0 = input.pictureY(top);
        faces.push_back({cv::Rect2f(x0, y0, input.pictureX(right) - x0, input.pictureY(bottom) - y0), scores[i]});
    }
    return faces;
}

TinyFaceDetector::TinyFaceDetector(const WeightFile& weights)
{
    constexpr float kSlope = 0.1f;
    NetBuilder net;
    int x = net.leakyRelu(net.conv(NetBuilder::kInput, weights.tensor("conv0/filters", {3, 3, 3, 16}),
                                   weights.tensor("conv0/bias", {16}).values(), 1, Padding::none()),
                          kSlope); // 414
    x = net.maxPoolSame(x, 2, 2);  // 207
    const int channels[] = {16, 32, 64, 128, 256, 512};
    for (int i = 1; i <= 5; ++i) {
        x = net.leakyRelu(net.separableConv(x, weights, "conv" + std::to_string(i), channels[i - 1], channels[i], 1),
                          kSlope);
        // The fifth pool keeps stride 1, so the grid stays at 13 cells.
        x = net.maxPoolSame(x, 2, i < 5 ? 2 : 1); // 104, 52, 26, 13, 13
    }
    // The final 1x1 layer gives 25 channels, read by detect as 5 values for each of 5 anchors,
    // with no activation.
    net.conv(x, weights.tensor("conv8/filters", {1, 1, 512, 25}), weights.tensor("conv8/bias", {25}).values(), 1,
             Padding::none());
    m_net = net.finish();
}

std::vector<Detection> TinyFaceDetector::detect(const cv::Mat& bgr)
{
    static const float kAnchors[5][2] = {{1.603231f, 2.094468f},
                                         {6.041143f, 7.080126f},
                                         {2.882459f, 3.518061f},
                                         {4.266906f, 5.178857f},
                                         {9.041765f, 10.66308f}};
    const SquareInput input(bgr, kInputSize);
    m_net.setInput(cv::dnn::blobFromImage(input.canvas(), 1 / 255.0, cv::Size(), cv::Scalar(117.001, 114.697, 97.404),
                                          /*swapRB=*/true, /*crop=*/false));
    const cv::Mat output = m_net.forward();
    // detect depends on a square grid of exactly 25 channels; anything else throws.
    if (output.dims != 4 || output.size[1] != 25 || output.size[2] != output.size[3])
        throw std::runtime_error("人脸检测网络的输出形状不符");
    const int cells = output.size[2];
    const std::size_t plane = static_cast<std::size_t>(cells) * cells;
    const float* out = output.ptr<float>();

    std::vector<cv::Rect2f> boxes; // in fractions of the picture
    std::vector<float> scores;
    for (int row = 0; row < cells; ++row) {
        for (int col = 0; col < cells; ++col) {
            const std::size_t cell = static_cast<std::size_t>(row) * cells + col;
            for (int a = 0; a < 5; ++a) {
                // Anchor a owns channels 5a to 5a+4: x, y, width, height and score, one plane
                // apart.
                const float* v = out + 5 * a * plane + cell;
                const float score = sigmoid(v[4 * plane]);
                if (!(score > kMinConfidence))
                    continue;
                // Cell index plus sigmoid gives the centre in canvas fractions: on 13 cells,
                // column 6 with raw 0 gives 6.5/13 = 0.5.
                const float centreX = (col + sigmoid(v[0])) / cells, centreY = (row + sigmoid(v[plane])) / cells;
                // The anchor's size in cells is scaled by exp of the output, then divided by the
                // cell count.
                const float width = std::exp(v[2 * plane]) * kAnchors[a][0] / cells;
                const float height = std::exp(v[3 * plane]) * kAnchors[a][1] / cells;
                // Converted to fractions of the picture, so suppression compares boxes in picture
                // terms; nothing is clipped here.
                const float x0 = input.pictureX(centreX - width / 2) / bgr.cols;
                const float y0 = input.pictureY(centreY - height / 2) / bgr.rows;
                boxes.emplace_back(x0, y0, input.pictureX(width) / bgr.cols, input.pictureY(height) / bgr.rows);
                scores.push_back(score);
            }
        }
    }
    std::vector<Detection> faces;
    // Overlaps above 0.4 go, with no cap on the count.
    for (const std::size_t i : suppressOverlaps(boxes, scores, 0.4f, boxes.size())) {
        const cv::Rect2f& b = boxes[i];
        faces.push_back(
            {cv::Rect2f(b.x * bgr.cols, b.y * bgr.rows, b.width * bgr.cols, b.height * bgr.rows), scores[i]});
    }
    return faces;
}

} // namespace facecheck
