/*
 * Reads a photo into a working BGR image of bounded size and can later supply parts of it in more
 * detail. For JPEG files, libjpeg decodes straight to a reduced scale (a whole number of eighths)
 * and the EXIF orientation is applied. For other formats, or CMYK JPEGs, OpenCV reads the whole
 * image, shrinks it when it is large and keeps the full image in m_full. region maps a rectangle
 * of the working image to more pixels: it cuts from m_full, or runs a second JPEG decode of only
 * that window at a larger scale, mapped back through the orientation. Every decode failure is
 * raised as UnreadablePicture.
 */
#include "facecheck/PictureReader.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <jerror.h>
#include <jpeglib.h>

namespace facecheck {

namespace fs = std::filesystem;

namespace {

// libjpeg may hold this much for one decode (a progressive file keeps all its
// coefficients); a file that needs more is refused, not swapped to disk.
constexpr long kDecoderMemory = 100L * 1024 * 1024;

// The decoders' own reasons are English: the operator is told what the file
// is, not what the decoder said.
[[noreturn]] void cannotRead(const fs::path& path, const std::string& why = "文件已损坏或不是图片")
{
    // Every read failure raises UnreadablePicture with the path and a reason. When no reason is
    // given, the general one is used.
    throw UnreadablePicture("无法读取照片 " + path.string() + "：" + why);
}

[[noreturn]] void tooLarge(const fs::path& path, std::uint64_t width, std::uint64_t height)
{
    // The message gives the stored width and height together with the Picture::kMaxPixels limit.
    throw UnreadablePicture("照片 " + path.string() + " 太大：" + std::to_string(width) + "x" + std::to_string(height)
                            + " 像素，超过 " + std::to_string(Picture::kMaxPixels) + " 像素");
}

bool startsLikeJpeg(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char magic[3] = {};
    // Only the first three bytes are tested. A file shorter than three bytes, or one that cannot
    // be opened, counts as not JPEG.
    return in.read(reinterpret_cast<char*>(magic), 3) && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF;
}

// The orientation tag (1-8) of an EXIF block; 1 when it has none.
int exifOrientation(const unsigned char* data, std::size_t size)
{
    // 14 bytes covers the six-byte Exif header plus the eight-byte TIFF header, whose byte-order
    // mark and first IFD offset are read below.
    if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return 1;
    const unsigned char* tiff = data + 6;
    const std::size_t length = size - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    // II means little-endian and MM means big-endian. Every offset below is relative to the start
    // of the TIFF header.
    auto u16 = [&](std::size_t at) { return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1]; };
    auto u32 = [&](std::size_t at) {
        return little ? std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16
                      : std::uint32_t(u16(at)) << 16 | std::uint32_t(u16(at + 2));
    };
    const std::uint32_t ifd = u32(4);
    // Needs room for the two-byte entry count at the IFD offset. Otherwise the orientation
    // defaults to 1.
    if (ifd > length || length - ifd < 2)
        return 1;
    const int entries = u16(ifd);
    for (int i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + 12 * static_cast<std::size_t>(i);
        if (entry + 12 > length)
            return 1;
        // Tag 0x0112 with type 3 (SHORT) keeps its value in the first two bytes of the entry's
        // value field, at entry + 8. Each entry is 12 bytes long.
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
            const int value = u16(entry + 8);
            // A value outside 1-8 counts as no orientation.
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// Turns a decoded picture as its EXIF orientation asks.
void orient(cv::Mat& bgr, int orientation)
{
    // Orientations 5-8 swap the axes first, and the flips below then finish the turn. For example,
    // 6 is a transpose followed by a horizontal flip, which turns the image clockwise, and 5 is a
    // transpose alone.
    if (orientation >= 5)
        cv::transpose(bgr, bgr);
    switch (orientation) {
    case 2:
    case 6:
        cv::flip(bgr, bgr, 1);
        break;
    case 3:
    case 7:
        cv::flip(bgr, bgr, -1);
        break;
    case 4:
    case 8:
        cv::flip(bgr, bgr, 0);
        break;
    default:
        break;
    }
}

// A rectangle of the oriented picture (size `oriented`) in the stored one.
cv::Rect storedRect(const cv::Rect& r, cv::Size stored, int orientation)
{
    const int w = stored.width, h = stored.height;
    // Inverts orient for one pixel: an oriented (x, y) becomes its stored position.
    auto toStored = [&](int x, int y) -> cv::Point {
        switch (orientation) {
        case 2:
            return {w - 1 - x, y};
        case 3:
            return {w - 1 - x, h - 1 - y};
        case 4:
            return {x, h - 1 - y};
        case 5:
            return {y, x};
        case 6:
            // With stored height h, the oriented (x, y) is stored at (y, h - 1 - x), which undoes
            // a transpose followed by a horizontal flip.
            return {y, h - 1 - x};
        case 7:
            return {w - 1 - y, h - 1 - x};
        case 8:
            return {w - 1 - y, x};
        default:
            return {x, y};
        }
    };
    // Maps two opposite corner pixels and takes their bounding box. With orientation 6 and h = 80,
    // the rect (10, 20, 5x6) maps its corners to (20, 69) and (25, 65), which gives (20, 65, 6x5).
    const cv::Point a = toStored(r.x, r.y), b = toStored(r.x + r.width - 1, r.y + r.height - 1);
    return {cv::Point(std::min(a.x, b.x), std::min(a.y, b.y)),
            cv::Point(std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1)};
}

int scaledSide(int side, int eighths)
{
    // ceil(side * eighths / 8), for example 1001 at one eighth gives 126.
    return static_cast<int>((static_cast<long long>(side) * eighths + 7) / 8); // libjpeg rounds up
}

// pub must come first so that the err pointer libjpeg passes back can be cast to the whole struct.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info)
{
    // The message is formatted into the manager's buffer before the jump, while libjpeg's state is
    // still intact.
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    // Returns to the setjmp in decodeJpeg with value 1. libjpeg never returns from an error_exit
    // call.
    std::longjmp(manager->jump, 1);
}

void onMessage(j_common_ptr, int)
{
    // Warnings (a truncated file, for one) are not fatal: what decoded is used.
}

// One libjpeg decode. Request: eighths 1-8 (0: the smallest with at least
// Picture::kWorkingPixels), a row/column window of the stored picture at that
// scale (empty: all). The caller's objects are created before the jump point;
// nothing here needs destroying on the error path but libjpeg's own state.
struct JpegDecode {
    // The scale actually used is written back here, so the caller learns the one chosen for 0.
    int eighths = 0;
    // In stored, unoriented coordinates at the chosen scale.
    cv::Rect window;
    // Results.
    cv::Mat pixels;  // BGR, as stored (not oriented); the window when one was asked
    cv::Size stored; // full size as stored
    int orientation = 1;
    bool cmyk = false;
    bool tooLarge = false;
    // Left empty for failures that have no specific reason, so the caller falls back to its
    // general one.
    char error[JMSG_LENGTH_MAX] = {};
};

bool decodeJpeg(std::FILE* file, JpegDecode* job)
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = onError;
    errors.pub.output_message = [](j_common_ptr) {};
    errors.pub.emit_message = onMessage;
    // Set before jpeg_create_decompress, so every libjpeg error after this point lands here and
    // the decompressor is destroyed.
    if (setjmp(errors.jump)) {
        // libjpeg's own message is English: the caller's general reason serves.
        if (errors.pub.msg_code == JERR_NO_BACKING_STORE)
            std::snprintf(job->error, sizeof job->error, "解码需要超过 %ld MB 内存", kDecoderMemory / (1024 * 1024));
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // Caps libjpeg's memory, so a decode that needs more than this fails with
    // JERR_NO_BACKING_STORE.
    info.mem->max_memory_to_use = kDecoderMemory;
    jpeg_stdio_src(&info, file);
    // Keeps APP1 markers of up to 0xFFFF bytes, where EXIF lives, so the orientation can be read
    // after the header.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    job->stored = cv::Size(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
    // Checked in 64 bits against the header's size, before any pixels are decoded.
    if (std::uint64_t(info.image_width) * info.image_height > Picture::kMaxPixels) {
        job->tooLarge = true;
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Only the first APP1 marker is read.
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1) {
            job->orientation = exifOrientation(marker->data, marker->data_length);
            break;
        }
    }
    // Returns false without an error and with cmyk set, so runJpeg does not throw and
    // Picture::read falls back to OpenCV.
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        job->cmyk = true;
        jpeg_destroy_decompress(&info);
        return false;
    }
    int eighths = job->eighths;
    // Picks the smallest eighth whose scaled area reaches kWorkingPixels, or 8 when none does.
    if (eighths == 0) {
        eighths = 1;
        while (eighths < 8
               && double(scaledSide(job->stored.width, eighths)) * scaledSide(job->stored.height, eighths)
                   < Picture::kWorkingPixels)
            ++eighths;
    }
    job->eighths = eighths;
    info.scale_num = static_cast<unsigned>(eighths);
    info.scale_denom = 8;
    // libjpeg writes BGR directly, matching OpenCV's channel order.
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    const cv::Rect all(0, 0, static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    // The window is clipped to the scaled image. A window entirely outside fails with its own
    // reason.
    const cv::Rect window = job->window.empty() ? all : (job->window & all);
    if (window.empty()) {
        jpeg_destroy_decompress(&info);
        std::snprintf(job->error, sizeof job->error, "%s", "所需部分超出照片范围");
        return false;
    }
    JDIMENSION left = static_cast<JDIMENSION>(window.x), width = static_cast<JDIMENSION>(window.width);
    if (window.width < all.width)
        jpeg_crop_scanline(&info, &left, &width); // widened to whole blocks
    // Sized to the widened width, since each scanline libjpeg writes has output_width pixels.
    job->pixels.create(window.height, static_cast<int>(info.output_width), CV_8UC3);
    if (window.y > 0)
        jpeg_skip_scanlines(&info, static_cast<JDIMENSION>(window.y));
    for (int row = 0; row < window.height; ++row) {
        JSAMPROW line = job->pixels.ptr(row);
        // A short read counts as incomplete data.
        if (jpeg_read_scanlines(&info, &line, 1) != 1) {
            jpeg_destroy_decompress(&info);
            std::snprintf(job->error, sizeof job->error, "%s", "照片数据不完整");
            return false;
        }
    }
    jpeg_destroy_decompress(&info);
    // Keep exactly the columns asked for.
    job->pixels =
        job->pixels.colRange(window.x - static_cast<int>(left), window.x - static_cast<int>(left) + window.width);
    return true;
}

void runJpeg(const fs::path& path, JpegDecode& job)
{
    // The file is closed before any of the throws below.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        cannotRead(path);
    const bool decoded = decodeJpeg(file, &job);
    std::fclose(file);
    // The size refusal is checked first because it comes with a reason of its own.
    if (job.tooLarge)
        tooLarge(path, static_cast<std::uint64_t>(job.stored.width), static_cast<std::uint64_t>(job.stored.height));
    // A CMYK refusal returns without a throw, and the caller reads job.cmyk.
    if (!decoded && !job.cmyk) {
        if (job.error[0] != '\0')
            cannotRead(path, job.error);
        cannotRead(path);
    }
}

cv::Mat readWithOpenCv(const fs::path& path)
{
    cv::Mat picture;
    try {
        // Any OpenCV exception and any empty result both become UnreadablePicture.
        picture = cv::imread(path.string(), cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        cannotRead(path);
    }
    if (picture.empty())
        cannotRead(path);
    return picture;
}

} // namespace

Picture Picture::read(const fs::path& path)
{
    std::error_code error;
    // Separates a path that exists but is not a regular file from one that does not exist, for the
    // message.
    if (!fs::is_regular_file(path, error))
        cannotRead(path, fs::exists(path, error) ? "不是文件" : "文件不存在");
    Picture picture;
    picture.m_path = path;
    if (startsLikeJpeg(path)) {
        JpegDecode job;
        runJpeg(path, job);
        if (!job.cmyk) {
            picture.m_working = std::move(job.pixels);
            orient(picture.m_working, job.orientation);
            picture.m_eighths = job.eighths;
            picture.m_orientation = job.orientation;
            picture.m_stored = job.stored;
            // The working image is eighths / 8 of the stored size, for example 0.125 at one
            // eighth.
            picture.m_scale = job.eighths / 8.0;
            // A huge picture is still large at an eighth: bring it to size.
            const double pixels = double(picture.m_working.total());
            // Only a picture above four times kWorkingPixels even at one eighth is shrunk further,
            // by sqrt(kWorkingPixels / pixels) on each side.
            if (pixels > 4 * kWorkingPixels) {
                const double factor = std::sqrt(kWorkingPixels / pixels);
                cv::resize(picture.m_working, picture.m_working, cv::Size(), factor, factor, cv::INTER_AREA);
                // The scale is measured against the oriented width, which is the stored height
                // when orientation is 5-8. m_eighths stays as decoded, so region can still decode
                // a part larger.
                picture.m_scale = double(picture.m_working.cols)
                    / (picture.m_orientation >= 5 ? job.stored.height : job.stored.width);
            }
            return picture;
        }
    }
    // Other formats (and CMYK JPEG) through OpenCV, whole; a large one works
    // reduced, its parts cut from the whole.
    picture.m_eighths = 0; // no larger decode
    cv::Mat whole = readWithOpenCv(path);
    const double pixels = double(whole.total());
    // Above twice kWorkingPixels, the working image is a reduction and the full image is kept, so
    // region can cut its parts from m_full.
    if (pixels > 2 * kWorkingPixels) {
        const double factor = std::sqrt(kWorkingPixels / pixels);
        cv::resize(whole, picture.m_working, cv::Size(), factor, factor, cv::INTER_AREA);
        // Taken from the actual column counts, so the rounding in resize is part of the scale.
        picture.m_scale = double(picture.m_working.cols) / whole.cols;
        picture.m_full = std::move(whole);
    } else {
        picture.m_working = std::move(whole);
    }
    return picture;
}

Picture Picture::fromMat(const cv::Mat& bgr)
{
    Picture picture;
    picture.m_working = bgr;
    // No file and no m_full, so region always returns the rectangle from this image itself.
    picture.m_eighths = 0;
    return picture;
}

Picture::Region Picture::region(const cv::Rect& rect, int minSide) const
{
    // The rectangle is first clipped to the working image. A rectangle entirely outside gives an
    // empty region.
    const cv::Rect inside = rect & cv::Rect(0, 0, m_working.cols, m_working.rows);
    const Region own{m_working(inside), cv::Point2d(inside.tl()), 1};
    const int shorter = std::min(inside.width, inside.height);
    // Nothing is added for an empty rectangle, a working image that is not reduced, or a part
    // whose shorter side already reaches minSide.
    if (inside.empty() || m_scale >= 1 || shorter >= minSide)
        return own;
    if (!m_full.empty()) {
        const double factor = 1 / m_scale;
        // The start is rounded down and the end up. With m_scale 0.25, the rect (10, 20, 30x40)
        // becomes (40, 80) to (160, 240) in m_full.
        const cv::Rect part =
            cv::Rect(cv::Point(static_cast<int>(inside.x * factor), static_cast<int>(inside.y * factor)),
                     cv::Point(static_cast<int>(std::ceil(inside.br().x * factor)),
                               static_cast<int>(std::ceil(inside.br().y * factor))))
            & cv::Rect(0, 0, m_full.cols, m_full.rows);
        // The origin is in working-image coordinates, and the factor gives full-image pixels per
        // working pixel.
        return {m_full(part), cv::Point2d(part.x / factor, part.y / factor), factor};
    }
    // A non-JPEG picture that was not shrunk, or one built by fromMat, has no larger source.
    if (m_eighths == 0)
        return own;
    // The least reduction that gives the part minSide pixels, at most none.
    int eighths = 8;
    for (int n = 1; n < 8; ++n) {
        // For example, with m_scale 0.125, shorter 40 and minSide 100: n = 1 gives 40, n = 2 gives
        // 80 and n = 3 gives 120. That picks 3 eighths, a factor of 3.
        if (shorter * (n / 8.0) / m_scale >= minSide) {
            eighths = n;
            break;
        }
    }
    const double factor = (eighths / 8.0) / m_scale;
    // A factor of 1 or less would give no more pixels than the working image has.
    if (factor <= 1.0)
        return own;
    const cv::Size stored(scaledSide(m_stored.width, eighths), scaledSide(m_stored.height, eighths));
    // The window is computed in oriented coordinates, whose width and height are swapped for
    // orientations 5-8.
    const cv::Size oriented = m_orientation >= 5 ? cv::Size(stored.height, stored.width) : stored;
    cv::Rect scaled(
        cv::Point(static_cast<int>(std::floor(inside.x * factor)), static_cast<int>(std::floor(inside.y * factor))),
        cv::Point(static_cast<int>(std::ceil(inside.br().x * factor)),
                  static_cast<int>(std::ceil(inside.br().y * factor))));
    scaled &= cv::Rect(cv::Point(0, 0), oriented);
    if (scaled.empty())
        return own;
    JpegDecode job;
    job.eighths = eighths;
    // The oriented window becomes a stored one, the only kind libjpeg can crop.
    job.window = storedRect(scaled, stored, m_orientation);
    runJpeg(m_path, job);
    // A clipped window or a failed crop also shows up as a size mismatch here.
    if (job.cmyk || job.pixels.rows != job.window.height || job.pixels.cols != job.window.width)
        return own; // the file changed under us: keep to what was read
    // Turned the same way as the working image, so the part lines up with it.
    orient(job.pixels, m_orientation);
    return {job.pixels, cv::Point2d(scaled.x / factor, scaled.y / factor), factor};
}

} // namespace facecheck
