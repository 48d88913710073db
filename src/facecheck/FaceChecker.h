#pragma once

#include "facecheck/DetectorNetworks.h"
#include "facecheck/FaceAlignment.h"
#include "facecheck/FaceNetworks.h"
#include "facecheck/PictureReader.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace facecheck {

// Scores two photos for being of the same person (0-100). Loads the networks
// once; keeps the last cascade it was given and the descriptors of the
// registration photos it has seen.
class FaceChecker {
public:
    static constexpr const char* kDescriptorManifest = "face_recognition_model-weights_manifest.json";
    static constexpr const char* kLandmarkManifest = "face_landmark_68_model-weights_manifest.json";
    // The descriptor's input is cut from a picture that gives the face at
    // least this many pixels.
    static constexpr int kFacePixels = DescriptorNet::kInputSize;
    // Registration descriptors kept at most; the oldest go first.
    static constexpr std::size_t kCachedPhotos = 20000;

    // Throws std::runtime_error when a model file cannot be read.
    explicit FaceChecker(const std::filesystem::path& modelsDir);

    // Throws UnreadablePicture when the on-site picture cannot be read or is
    // too large, std::runtime_error when the cascade cannot be read. A
    // registration picture that is missing or cannot be read scores 0, as a
    // picture in which no face is found does.
    int compare(const std::filesystem::path& onsite, const std::filesystem::path& registration,
                const std::filesystem::path& cascade);

    // The descriptor of the largest face in a picture; nullopt without one.
    std::optional<Descriptor> describe(const Picture& picture, const std::filesystem::path& cascade);

    // The largest face in a BGR picture: the tiny detector's; the SSD's when
    // the tiny one finds none (slower, it finds faces at lower contrast and
    // more turned); the cascade's when neither network finds one.
    std::optional<cv::Rect> findFace(const cv::Mat& bgr, const std::filesystem::path& cascade);
    // The networks' faces alone, as findFace asks them.
    std::vector<Detection> detectFaces(const cv::Mat& bgr);

    FaceDetector& detector(const std::filesystem::path& cascade);

    // How often a registration descriptor came from memory.
    std::size_t cacheHits() const { return m_cacheHits; }

private:
    // A registration photo is known by its path, size and time, and the
    // cascade (its fallback); nullopt when the file cannot be looked at.
    using CacheKey = std::tuple<std::string, std::uintmax_t, std::int64_t, std::string>;
    static std::optional<CacheKey> cacheKey(const std::filesystem::path& path, const std::filesystem::path& cascade);
    void remember(const CacheKey& key, const std::optional<Descriptor>& descriptor);
    // The registration picture's descriptor, from memory when it was seen
    // before; nullopt when it has no face or cannot be read.
    std::optional<Descriptor> describeRegistration(const std::filesystem::path& registration,
                                                   const std::filesystem::path& cascade);

    DescriptorNet m_descriptorNet;
    LandmarkNet m_landmarkNet;
    TinyFaceDetector m_tiny;
    SsdFaceDetector m_ssd;
    std::filesystem::path m_cascadePath;
    std::unique_ptr<FaceDetector> m_detector;
    std::map<CacheKey, std::optional<Descriptor>> m_cache;
    std::deque<CacheKey> m_cacheOrder;
    std::size_t m_cacheHits = 0;
};

} // namespace facecheck
