/*
 * Scores a pair of photos by describing each face and turning the distance between the two
 * descriptors into a similarity. compare decodes the on-site photo on another thread while the
 * registration photo is described, taken from memory when its file is unchanged. describe finds
 * the face, with the tiny network first, then the SSD, then the cascade, and may re-decode its
 * surroundings at a larger size. It then runs the landmark network, cuts the aligned square and
 * runs the descriptor network. State kept between calls: the four loaded networks, one cascade
 * detector tied to its path, and a bounded first-in-first-out memory of registration descriptors,
 * including photos with no face.
 */
#include "facecheck/FaceChecker.h"

#include "facecheck/Similarity.h"
#include "facecheck/WeightFile.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <stdexcept>

namespace facecheck {

namespace fs = std::filesystem;

namespace {

// Errors of WeightFile::load pass through unchanged; only a network that rejects its weights gets
// the manifest path added to the message.
template <class Net>
Net loadNet(const fs::path& manifest)
{
    const WeightFile weights = WeightFile::load(manifest);
    try {
        return Net(weights);
    } catch (const std::exception& error) {
        throw std::runtime_error("无法使用模型文件 " + manifest.string() + "：" + error.what());
    }
}

// Moves a box from working-picture coordinates into a region's: box (100,80,30,30) with origin
// (70,50) and scale 4 becomes (120,120) to (240,240). Each corner is rounded on its own.
cv::Rect scaled(const cv::Rect& box, cv::Point2d origin, double scale)
{
    const cv::Point tl(static_cast<int>(std::lround((box.x - origin.x) * scale)),
                       static_cast<int>(std::lround((box.y - origin.y) * scale)));
    const cv::Point br(static_cast<int>(std::lround((box.br().x - origin.x) * scale)),
                       static_cast<int>(std::lround((box.br().y - origin.y) * scale)));
    return {tl, br};
}

} // namespace

FaceChecker::FaceChecker(const fs::path& modelsDir)
    : m_descriptorNet(loadNet<DescriptorNet>(modelsDir / kDescriptorManifest))
    , m_landmarkNet(loadNet<LandmarkNet>(modelsDir / kLandmarkManifest))
    , m_tiny(loadNet<TinyFaceDetector>(modelsDir / TinyFaceDetector::kManifest))
    , m_ssd(loadNet<SsdFaceDetector>(modelsDir / SsdFaceDetector::kManifest))
{
}

FaceDetector& FaceChecker::detector(const fs::path& cascade)
{
    if (!m_detector || cascade != m_cascadePath) {
        // Dropped before loading, so a cascade that fails to load leaves no detector, and the next
        // call loads again instead of keeping the old one under a new path.
        m_detector.reset();
        m_detector = std::make_unique<FaceDetector>(cascade);
        m_cascadePath = cascade;
    }
    return *m_detector;
}

std::vector<Detection> FaceChecker::detectFaces(const cv::Mat& bgr)
{
    std::vector<Detection> faces = m_tiny.detect(bgr);
    // The SSD runs only when the tiny detector finds nothing.
    return faces.empty() ? m_ssd.detect(bgr) : faces;
}

std::optional<cv::Rect> FaceChecker::findFace(const cv::Mat& bgr, const fs::path& cascade)
{
    if (const std::optional<cv::Rect> box = largestBox(detectFaces(bgr), bgr.size()))
        return box;
    return detector(cascade).largestFace(bgr);
}

std::optional<Descriptor> FaceChecker::describe(const Picture& picture, const fs::path& cascade)
{
    const cv::Mat& working = picture.working();
    const std::optional<cv::Rect> found = findFace(working, cascade);
    if (!found)
        return std::nullopt;
    // A face that the working picture shows small is cut from a larger
    // decode of its surroundings, where the file has one.
    cv::Mat pixels = working;
    cv::Rect box = *found;
    const int side = std::max(box.width, box.height);
    // A face box of 50x60 (side 60, below 150) in a downscaled working picture gets a surrounding
    // of one side on each edge, 170x180. When all of that lies inside the picture, needed =
    // ceil(170*150/60) = 425 pixels on its shorter side.
    if (side < kFacePixels && picture.scale() < 1) {
        const cv::Rect around(box.x - side, box.y - side, box.width + 2 * side, box.height + 2 * side);
        const cv::Rect inside = around & cv::Rect(0, 0, working.cols, working.rows);
        const int needed =
            static_cast<int>(std::ceil(std::min(inside.width, inside.height) * double(kFacePixels) / side));
        const Picture::Region region = picture.region(around, needed);
        pixels = region.pixels;
        // The box is clipped to the region's pixels; if nothing of it remains, there is no face to
        // describe.
        box = scaled(box, region.origin, region.scale) & cv::Rect(0, 0, pixels.cols, pixels.rows);
        if (box.empty())
            return std::nullopt;
    }
    const Landmarks landmarks = m_landmarkNet.compute(landmarkInput(pixels, box));
    const cv::Rect square = alignedSquare(landmarks, box);
    if (square.empty())
        return std::nullopt;
    return m_descriptorNet.compute(descriptorInput(pixels, square));
}

std::optional<FaceChecker::CacheKey> FaceChecker::cacheKey(const fs::path& path, const fs::path& cascade)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    // A file that cannot be looked at gets no key: it is still described but never remembered.
    if (error)
        return std::nullopt;
    const auto modified = fs::last_write_time(path, error);
    if (error)
        return std::nullopt;
    return CacheKey{fs::absolute(path).lexically_normal().string(), size,
                    static_cast<std::int64_t>(modified.time_since_epoch().count()), cascade.string()};
}

void FaceChecker::remember(const CacheKey& key, const std::optional<Descriptor>& descriptor)
{
    // describeRegistration calls this only after a miss, so emplace always adds the key; when the
    // memory is full, the oldest key goes first.
    if (m_cacheOrder.size() >= kCachedPhotos) {
        m_cache.erase(m_cacheOrder.front());
        m_cacheOrder.pop_front();
    }
    if (m_cache.emplace(key, descriptor).second)
        m_cacheOrder.push_back(key);
}

std::optional<Descriptor> FaceChecker::describeRegistration(const fs::path& registration, const fs::path& cascade)
{
    const std::optional<CacheKey> key = cacheKey(registration, cascade);
    if (key) {
        if (const auto cached = m_cache.find(*key); cached != m_cache.end()) {
            ++m_cacheHits;
            return cached->second;
        }
    }
    std::optional<Descriptor> descriptor;
    try {
        // An unreadable photo is remembered as faceless too, so it is not read again until its
        // size or time changes; other exceptions pass on and nothing is remembered.
        descriptor = describe(Picture::read(registration), cascade);
    } catch (const UnreadablePicture&) {
        // scores 0, as a photo without a face does
    }
    if (key)
        remember(*key, descriptor);
    return descriptor;
}

int FaceChecker::compare(const fs::path& onsite, const fs::path& registration, const fs::path& cascade)
{
    // Loading the cascade here throws before the decoding thread starts.
    detector(cascade); // a bad cascade path is an error even when the networks find the faces
    // The on-site photo is decoded while the registration photo is described
    // (decoding runs on one core; the networks use them all).
    std::future<Picture> onsitePicture = std::async(std::launch::async, [&onsite] { return Picture::read(onsite); });
    std::optional<Descriptor> b;
    std::exception_ptr registrationFailure;
    try {
        b = describeRegistration(registration, cascade);
    } catch (...) {
        registrationFailure = std::current_exception();
    }
    // An unreadable on-site photo fails the call (UnreadablePicture), whatever
    // the registration photo, and before any other failure.
    const Picture picture = onsitePicture.get();
    if (registrationFailure)
        std::rethrow_exception(registrationFailure);
    // Without a face in the registration photo the score is 0 whatever the
    // on-site photo shows: its networks need not run.
    if (!b)
        return 0;
    // The cascade fallback for the on-site photo uses the same detector as the registration photo.
    const std::optional<Descriptor> a = describe(picture, cascade);
    if (!a)
        return 0;
    return similarityFromDistance(descriptorDistance(*a, *b));
}

} // namespace facecheck
