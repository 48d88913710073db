/*
 * Turns a BGR picture into the inputs of the landmark and descriptor networks. A Haar cascade
 * finds the largest face box on an equalised grey copy, and landmarkInput pads that box to a
 * square for the landmark network. alignedSquare turns the landmarks, given as fractions of the
 * box, into a square around eyes and mouth, and descriptorInput cuts that square out, black
 * wherever it leaves the picture. The same picture and box must go to landmarkInput and
 * alignedSquare, because the landmarks mean nothing without the box they are fractions of. The
 * cascade loaded by FaceDetector is the only state.
 */
#include "facecheck/FaceAlignment.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace facecheck {

namespace {

// Point ranges of the 68-point layout (0-based, end exclusive).
constexpr int kLeftEye[] = {36, 42};
constexpr int kRightEye[] = {42, 48};
constexpr int kMouth[] = {48, 68};

// Landmarks hold point i as x at 2i and y at 2i+1, both fractions of the box; each point is mapped
// to picture pixels and the range is averaged, for example the six points 36 to 41 of the left
// eye.
cv::Point2d meanPoint(const Landmarks& landmarks, const int (&range)[2], const cv::Rect& box)
{
    cv::Point2d sum(0, 0);
    for (int i = range[0]; i < range[1]; ++i)
        sum += cv::Point2d(box.x + landmarks[2 * i] * double(box.width),
                           box.y + landmarks[2 * i + 1] * double(box.height));
    return sum / double(range[1] - range[0]);
}

cv::Mat equalisedGrey(const cv::Mat& bgr)
{
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::equalizeHist(grey, grey);
    return grey;
}

// Copies the part of rect that lies inside the picture onto a black canvas.
cv::Mat cutOut(const cv::Mat& bgr, const cv::Rect& rect)
{
    cv::Mat canvas(rect.size(), CV_8UC3, cv::Scalar::all(0));
    // Only the overlap is copied, shifted into canvas coordinates: rect (-10,-10,100,100) on a
    // 640x480 picture gives inside (0,0,90,90), copied to the canvas at (10,10).
    const cv::Rect inside = rect & cv::Rect(0, 0, bgr.cols, bgr.rows);
    if (!inside.empty())
        bgr(inside).copyTo(canvas(inside - rect.tl()));
    return canvas;
}

} // namespace

FaceDetector::FaceDetector(const std::filesystem::path& cascade)
{
    // Checked first so that OpenCV does not log its own complaint.
    bool loaded = std::ifstream(cascade).good();
    try {
        // A cascade that does not parse can throw instead of returning false; both count as not
        // loaded.
        loaded = loaded && m_cascade.load(cascade.string());
    } catch (const cv::Exception&) {
        loaded = false;
    }
    if (!loaded || m_cascade.empty())
        throw std::runtime_error("无法读取人脸检测文件 " + cascade.string());
}

std::optional<cv::Rect> FaceDetector::largest(const cv::Mat& grey, int minFace)
{
    std::vector<cv::Rect> faces;
    m_cascade.detectMultiScale(grey, faces, 1.1, 3, 0, cv::Size(minFace, minFace));
    if (faces.empty())
        return std::nullopt;
    // Picks by area; among equal areas the first detection wins.
    return *std::ranges::max_element(faces, {}, &cv::Rect::area);
}

std::optional<cv::Rect> FaceDetector::largestFace(const cv::Mat& bgr)
{
    const cv::Mat grey = equalisedGrey(bgr);
    // For a 640x480 picture this is 96, so the coarse scan runs (96 > 40), and it is kept only for
    // a face at least 144 pixels wide.
    const int coarseMinFace = std::min(grey.cols, grey.rows) / 5;
    if (coarseMinFace > kMinFace) {
        const std::optional<cv::Rect> face = largest(grey, coarseMinFace);
        if (face && face->width >= coarseMinFace * 3 / 2)
            return face;
    }
    return largest(grey, kMinFace);
}

std::optional<cv::Rect> FaceDetector::largestFaceFullScan(const cv::Mat& bgr)
{
    return largest(equalisedGrey(bgr), kMinFace);
}

cv::Mat landmarkInput(const cv::Mat& bgr, const cv::Rect& box)
{
    const int side = std::max(box.width, box.height);
    // The square is centred on the box: an 80x100 box gives side 100, the square starts 10 pixels
    // left of the box, and the box lands at (10,0) in the padded image.
    const cv::Rect square(box.x - (side - box.width) / 2, box.y - (side - box.height) / 2, side, side);
    cv::Mat padded(side, side, CV_8UC3, cv::Scalar::all(0));
    bgr(box).copyTo(padded(box - square.tl()));
    cv::Mat input;
    cv::resize(padded, input, cv::Size(LandmarkNet::kInputSize, LandmarkNet::kInputSize), 0, 0, cv::INTER_LINEAR);
    return input;
}

cv::Rect alignedSquare(const Landmarks& landmarks, const cv::Rect& box)
{
    const cv::Point2d left = meanPoint(landmarks, kLeftEye, box);
    const cv::Point2d right = meanPoint(landmarks, kRightEye, box);
    const cv::Point2d mouth = meanPoint(landmarks, kMouth, box);
    // Mouth-to-eye distances of 45 and 45 pixels give a side of 100; a NaN size fails the check
    // below as well, because the test is negated.
    const double size = std::floor(((cv::norm(mouth - left) + cv::norm(mouth - right)) / 2) / 0.45);
    // Points far outside the box are no face: refuse rather than cut a huge square.
    if (!(size >= 1 && size <= 8.0 * std::max(box.width, box.height)))
        return {};
    const cv::Point2d centre = (left + right + mouth) / 3.0;
    const int side = static_cast<int>(size);
    // The centre sits half a side from the left edge and 0.43 of a side from the top: centre
    // (200,150) with side 100 gives (150,107,100,100).
    return {static_cast<int>(std::floor(centre.x - 0.5 * size)), static_cast<int>(std::floor(centre.y - 0.43 * size)),
            side, side};
}

cv::Mat descriptorInput(const cv::Mat& bgr, const cv::Rect& square)
{
    cv::Mat input;
    // The square may reach beyond the picture; cutOut fills that part black rather than shrinking
    // it.
    cv::resize(cutOut(bgr, square), input, cv::Size(DescriptorNet::kInputSize, DescriptorNet::kInputSize), 0, 0,
               cv::INTER_LINEAR);
    return input;
}

} // namespace facecheck
