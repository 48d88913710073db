// Face comparison timings: creating the component (which loads both
// networks), FaceCompare on the fixture photos and on a 320x240 still
// against a registration photo, and the steps of one photo. Each runs
// repeatedly; the median is the figure to read.

#include "ComponentObject.h"
#include "ComponentRegistry.h"
#include "FaceChecker.h"
#include "Similarity.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using platform::Argument;
using platform::ComponentObject;

const fs::path kFaces = fs::path(CANDICAM_SOURCE_DIR) / "tests" / "data" / "faces";
const fs::path kProgram = CANDICAM_PROGRAM_DIR;
const fs::path kRegistry = platform::ComponentRegistry::ofProgramFolder(kProgram).file();
constexpr int kRepetitions = 15;
const std::string kCascade = (kProgram / "haarcascade_frontalface_alt.xml").string();

ComponentObject& faceCheck()
{
    static ComponentObject object = ComponentObject::create(kRegistry, "ZorvexFace.FaceCheck");
    return object;
}

int faceCompare(ComponentObject& object, const fs::path& onsite, const fs::path& registration)
{
    std::string a = onsite.string(), b = registration.string(), c = kCascade;
    std::int32_t similarity = 0;
    object.call("FaceCompare", {Argument::ref(a), Argument::ref(b), Argument::ref(c), Argument::ref(similarity)});
    return similarity;
}

// A camera still: the photo scaled into a 320x240 frame on a grey wall.
fs::path still()
{
    static const fs::path path = [] {
        const cv::Mat photo = cv::imread((kFaces / "obama.jpg").string());
        cv::Mat scaled;
        cv::resize(photo, scaled, cv::Size(192, 240), 0, 0, cv::INTER_AREA);
        cv::Mat frame(240, 320, CV_8UC3, cv::Scalar(150, 150, 150));
        scaled.copyTo(frame(cv::Rect(64, 0, 192, 240)));
        const fs::path file = fs::temp_directory_path() / "candicam-bench-still.jpg";
        cv::imwrite(file.string(), frame, {cv::IMWRITE_JPEG_QUALITY, 85});
        return file;
    }();
    return path;
}

void BM_CreateComponent(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ComponentObject::create(kRegistry, "ZorvexFace.FaceCheck"));
}
BENCHMARK(BM_CreateComponent)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_CreateAndFirstCompare(benchmark::State& state)
{
    for (auto _ : state) {
        ComponentObject object = ComponentObject::create(kRegistry, "ZorvexFace.FaceCheck");
        benchmark::DoNotOptimize(faceCompare(object, still(), kFaces / "obama2.jpg"));
    }
}
BENCHMARK(BM_CreateAndFirstCompare)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_FaceCompare(benchmark::State& state, const char* onsite, const char* registration)
{
    ComponentObject& object = faceCheck();
    faceCompare(object, kFaces / onsite, kFaces / registration); // cascade and networks warmed up
    int similarity = 0;
    for (auto _ : state)
        similarity = faceCompare(object, kFaces / onsite, kFaces / registration);
    state.counters["similarity"] = similarity;
}
BENCHMARK_CAPTURE(BM_FaceCompare, obama_obama2, "obama.jpg", "obama2.jpg")->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_FaceCompare, obama3_biden2, "obama3.jpg", "biden2.jpg")->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_FaceCompare, biden_biden2, "biden.jpg", "biden2.jpg")->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_FaceCompareStill(benchmark::State& state)
{
    ComponentObject& object = faceCheck();
    faceCompare(object, still(), kFaces / "obama2.jpg");
    int similarity = 0;
    for (auto _ : state)
        similarity = faceCompare(object, still(), kFaces / "obama2.jpg");
    state.counters["similarity"] = similarity;
}
BENCHMARK(BM_FaceCompareStill)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// The steps of one photo (biden2.jpg, the largest: 480x480).
struct Steps {
    facecheck::FaceChecker checker{kProgram / "models"};
    facecheck::Picture picture = facecheck::Picture::read(kFaces / "biden2.jpg");
};

Steps& steps()
{
    static Steps s;
    return s;
}

void BM_StepRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(facecheck::Picture::read(kFaces / "biden2.jpg"));
}
BENCHMARK(BM_StepRead)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_StepDetect(benchmark::State& state)
{
    Steps& s = steps();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.checker.findFace(s.picture.working(), kCascade));
}
BENCHMARK(BM_StepDetect)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_StepDescribe(benchmark::State& state)
{
    Steps& s = steps();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.checker.describe(s.picture, kCascade));
}
BENCHMARK(BM_StepDescribe)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void printSimilarities()
{
    const char* photos[] = {"obama.jpg", "obama2.jpg", "obama3.jpg", "biden.jpg", "biden2.jpg"};
    std::printf("%-12s", "similarity");
    for (const char* b : photos)
        std::printf("%12s", b);
    std::printf("\n");
    for (const char* a : photos) {
        std::printf("%-12s", a);
        for (const char* b : photos)
            std::printf("%12d", faceCompare(faceCheck(), kFaces / a, kFaces / b));
        std::printf("\n");
    }
    std::printf("%-12s%12d (320x240 still vs obama2.jpg)\n\n", "still", faceCompare(faceCheck(), still(), kFaces / "obama2.jpg"));
}

} // namespace

int main(int argc, char** argv)
{
    printSimilarities();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
