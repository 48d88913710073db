#include "facecheck/FaceChecker.h"

#include "facecheck/Similarity.h"
#include "facecheck/WeightFile.h"

#include <opencv2/imgcodecs.hpp>

#include <stdexcept>

namespace facecheck {

namespace fs = std::filesystem;

cv::Mat readPicture(const fs::path& path)
{
    cv::Mat picture;
    try {
        picture = cv::imread(path.string(), cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        picture.release();
    }
    if (picture.empty())
        throw std::runtime_error("Cannot read the picture " + path.string());
    return picture;
}

namespace {

template <class Net>
Net loadNet(const fs::path& manifest)
{
    const WeightFile weights = WeightFile::load(manifest);
    try {
        return Net(weights);
    } catch (const std::exception& error) {
        throw std::runtime_error("Cannot use model file " + manifest.string() + ": " + error.what());
    }
}

} // namespace

FaceChecker::FaceChecker(const fs::path& modelsDir)
    : m_descriptorNet(loadNet<DescriptorNet>(modelsDir / kDescriptorManifest)),
      m_landmarkNet(loadNet<LandmarkNet>(modelsDir / kLandmarkManifest))
{
}

FaceDetector& FaceChecker::detector(const fs::path& cascade)
{
    if (!m_detector || cascade != m_cascadePath) {
        m_detector.reset();
        m_detector = std::make_unique<FaceDetector>(cascade);
        m_cascadePath = cascade;
    }
    return *m_detector;
}

std::optional<Descriptor> FaceChecker::describe(const cv::Mat& bgr, FaceDetector& detector)
{
    const std::optional<cv::Rect> box = detector.largestFace(bgr);
    if (!box)
        return std::nullopt;
    const Landmarks landmarks = m_landmarkNet.compute(landmarkInput(bgr, *box));
    const cv::Rect square = alignedSquare(landmarks, *box);
    if (square.empty())
        return std::nullopt;
    return m_descriptorNet.compute(descriptorInput(bgr, square));
}

int FaceChecker::compare(const fs::path& onsite, const fs::path& registration, const fs::path& cascade)
{
    FaceDetector& faces = detector(cascade);
    const cv::Mat onsitePicture = readPicture(onsite);
    const cv::Mat registrationPicture = readPicture(registration);
    const std::optional<Descriptor> a = describe(onsitePicture, faces);
    if (!a)
        return 0;
    const std::optional<Descriptor> b = describe(registrationPicture, faces);
    if (!b)
        return 0;
    return similarityFromDistance(descriptorDistance(*a, *b));
}

} // namespace facecheck
