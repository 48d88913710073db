#pragma once

#include "facecheck/FaceAlignment.h"
#include "facecheck/FaceNetworks.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace facecheck {

// Scores two photos for being of the same person (0-100). Loads both
// networks once; keeps the last cascade it was given.
class FaceChecker {
public:
    static constexpr const char* kDescriptorManifest = "face_recognition_model-weights_manifest.json";
    static constexpr const char* kLandmarkManifest = "face_landmark_68_model-weights_manifest.json";

    // Throws std::runtime_error when a model file cannot be read.
    explicit FaceChecker(const std::filesystem::path& modelsDir);

    // Throws std::runtime_error when a picture or the cascade cannot be read.
    // A picture in which no face is found scores 0.
    int compare(const std::filesystem::path& onsite, const std::filesystem::path& registration,
                const std::filesystem::path& cascade);

    // The descriptor of the largest face in a BGR picture; nullopt without one.
    std::optional<Descriptor> describe(const cv::Mat& bgr, FaceDetector& detector);

    FaceDetector& detector(const std::filesystem::path& cascade);

private:
    DescriptorNet m_descriptorNet;
    LandmarkNet m_landmarkNet;
    std::filesystem::path m_cascadePath;
    std::unique_ptr<FaceDetector> m_detector;
};

// Reads a picture as BGR; throws std::runtime_error when it cannot.
cv::Mat readPicture(const std::filesystem::path& path);

} // namespace facecheck
