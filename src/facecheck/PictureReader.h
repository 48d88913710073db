#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace facecheck {

// A picture file that cannot be read: missing, not a file, damaged, or too
// large. The text names the file.
class UnreadablePicture : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A photo as the comparison works on it: large JPEG files are decoded
// reduced (libjpeg's DCT scaling by n/8) so that the working picture stays
// near kWorkingPixels; the parts a face needs can be decoded again larger.
class Picture {
public:
    // The working picture is the smallest reduction with at least this many
    // pixels (or the picture itself when it is smaller): with steps of an
    // eighth it keeps about 2 MP.
    static constexpr double kWorkingPixels = 1.6e6;
    // Pictures with more pixels are refused before anything is allocated.
    static constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 30;

    // Throws UnreadablePicture, naming the file, when it cannot be read or
    // holds more than kMaxPixels pixels.
    static Picture read(const std::filesystem::path& path);
    // A picture already in memory (BGR), used as it is.
    static Picture fromMat(const cv::Mat& bgr);

    const cv::Mat& working() const { return m_working; }
    // Working-picture pixels per pixel of the full picture (at most 1).
    double scale() const { return m_scale; }

    // A part of the picture: its pixels, where its top left lies in the
    // working picture and how many of its pixels make one working pixel.
    struct Region {
        cv::Mat pixels;
        cv::Point2d origin;
        double scale = 1;
    };

    // The part within rect (working-picture coordinates), decoded again
    // larger when the working picture gives it fewer than minSide pixels
    // across and the file has more; otherwise the working picture's part.
    // Throws UnreadablePicture when the file fails.
    Region region(const cv::Rect& rect, int minSide) const;

private:
    std::filesystem::path m_path;
    cv::Mat m_working;
    double m_scale = 1;
    int m_eighths = 8;     // the working picture's JPEG reduction: n/8
    int m_orientation = 1; // the JPEG's EXIF orientation, applied to every decode
    cv::Size m_stored;     // the JPEG's size as stored (before orientation)
    cv::Mat m_full;        // another format's whole picture, when the working one is reduced from it
};

} // namespace facecheck
