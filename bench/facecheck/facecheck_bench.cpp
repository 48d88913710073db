// Face comparison figures. First, printed before the timings:
//  - the similarities of the fixture photos, and the harder faces made from
//    them (does the cascade alone find the face, what the comparison scores);
//  - FaceCompare on photos of 0.3 to 8 MP: median and 95th percentile by
//    size band, on all cores and on one, with the CPU time the calls took
//    (the figure to trust when other work loads the machine); every call
//    describes both photos (each registration photo is a file of its own,
//    so none is kept);
//  - the peak memory of a process that compares a 12000x12000 photo;
//  - FaceCompare on distinct pairs, uncached (both photos described) against
//    the same pairs cached (the registration descriptor kept), with the ratio.
// Then Google Benchmark timings: creating the component (which loads the
// networks), FaceCompare on the fixtures cached (the same registration file
// each call) and uncached (a new registration file each call), on a 320x240
// still, the steps of one photo and the two detector networks. Each runs
// repeatedly; the median is the figure to read.

#include "facecheck/FaceChecker.h"
#include "facecheck/Similarity.h"
#include "platform/component/ComponentObject.h"
#include "platform/component/ComponentRegistry.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "facecheck/hard_faces.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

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
BENCHMARK(BM_CreateAndFirstCompare)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

const fs::path& scratch();

// The registration photo is the same file every time, so from the second
// call on its descriptor comes from the object's memory: this is a pass over
// several photos of one candidate, half a comparison.
void BM_FaceCompareCached(benchmark::State& state, const char* onsite, const char* registration)
{
    ComponentObject& object = faceCheck();
    faceCompare(object, kFaces / onsite, kFaces / registration); // cascade and networks warmed up
    int similarity = 0;
    for (auto _ : state)
        similarity = faceCompare(object, kFaces / onsite, kFaces / registration);
    state.counters["similarity"] = similarity;
}
BENCHMARK_CAPTURE(BM_FaceCompareCached, obama_obama2, "obama.jpg", "obama2.jpg")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_FaceCompareCached, obama3_biden2, "obama3.jpg", "biden2.jpg")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// Every call a pair not seen before: the registration photo is a new file
// (made outside the timing), so both photos are described, as for each
// candidate of an automatic comparison.
void BM_FaceCompareUncached(benchmark::State& state, const char* onsite, const char* registration)
{
    ComponentObject& object = faceCheck();
    faceCompare(object, kFaces / onsite, kFaces / registration);
    int similarity = 0;
    long call = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path copy = scratch() / ("uncached-" + std::to_string(call++) + ".jpg");
        fs::copy_file(kFaces / registration, copy, fs::copy_options::overwrite_existing);
        state.ResumeTiming();
        similarity = faceCompare(object, kFaces / onsite, copy);
        state.PauseTiming();
        fs::remove(copy);
        state.ResumeTiming();
    }
    state.counters["similarity"] = similarity;
}
BENCHMARK_CAPTURE(BM_FaceCompareUncached, obama_obama2, "obama.jpg", "obama2.jpg")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_FaceCompareUncached, obama3_biden2, "obama3.jpg", "biden2.jpg")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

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

void BM_DetectTiny(benchmark::State& state)
{
    Steps& s = steps();
    static facecheck::TinyFaceDetector detector(
        facecheck::WeightFile::load(kProgram / "models" / facecheck::TinyFaceDetector::kManifest));
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.detect(s.picture.working()));
}
BENCHMARK(BM_DetectTiny)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

void BM_DetectSsd(benchmark::State& state)
{
    Steps& s = steps();
    static facecheck::SsdFaceDetector detector(
        facecheck::WeightFile::load(kProgram / "models" / facecheck::SsdFaceDetector::kManifest));
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.detect(s.picture.working()));
}
BENCHMARK(BM_DetectSsd)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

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
    std::printf("%-12s%12d (320x240 still vs obama2.jpg)\n\n", "still",
                faceCompare(faceCheck(), still(), kFaces / "obama2.jpg"));
}

// The harder faces: whether the cascade alone finds each, whether the
// networks do, and the similarity to the original photo.
void printHardFaces()
{
    facecheck::FaceChecker checker(kProgram / "models");
    facecheck::FaceDetector cascade(kCascade);
    const char* photos[] = {"obama", "obama2", "obama3", "biden", "biden2"};
    std::printf("%-24s", "harder faces");
    for (const char* p : photos)
        std::printf("%16s", p);
    std::printf("\n%-24s%s\n", "", "   (cascade alone / networks / similarity to the original)");
    for (const hardfaces::Case& hard : hardfaces::cases()) {
        std::printf("%-24s", hard.name.c_str());
        for (const char* p : photos) {
            const cv::Mat original = cv::imread((kFaces / (std::string(p) + ".jpg")).string());
            const cv::Mat altered = hard.make(original, hardfaces::recordedBox(kFaces, p));
            const bool byCascade = cascade.largestFace(altered).has_value();
            const bool byNetworks = !checker.detectFaces(altered).empty();
            const auto a = checker.describe(facecheck::Picture::fromMat(altered), kCascade);
            const auto b = checker.describe(facecheck::Picture::fromMat(original), kCascade);
            const int similarity =
                a && b ? facecheck::similarityFromDistance(facecheck::descriptorDistance(*a, *b)) : 0;
            std::printf("%8s/%s/%3d", byCascade ? "yes" : "MISS", byNetworks ? "yes" : "no", similarity);
        }
        std::printf("\n");
    }
    std::printf("\n");
}

const fs::path& scratch()
{
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "candicam-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

// A fixture photo brought to about `pixels` pixels, its own proportions kept.
fs::path sizedPhoto(const char* photo, double pixels, const std::string& name)
{
    const cv::Mat original = cv::imread((kFaces / photo).string());
    const double scale = std::sqrt(pixels / double(original.total()));
    cv::Mat sized;
    cv::resize(original, sized, cv::Size(), scale, scale, cv::INTER_CUBIC);
    const fs::path file = scratch() / name;
    cv::imwrite(file.string(), sized, {cv::IMWRITE_JPEG_QUALITY, 90});
    return file;
}

// CPU time of the whole process (all threads), in milliseconds.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const std::size_t index = static_cast<std::size_t>(std::ceil(p * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

// FaceCompare on photos of each size band: every pair of different fixture
// photos, the registration photo a new file each time.
void printSizeBands(int threads, int callsPerBand)
{
    const int previous = cv::getNumThreads();
    cv::setNumThreads(threads);
    ComponentObject object = ComponentObject::create(kRegistry, "ZorvexFace.FaceCheck");
    const char* photos[] = {"obama.jpg", "obama2.jpg", "obama3.jpg", "biden.jpg", "biden2.jpg"};
    const double bands[] = {0.3e6, 1e6, 2e6, 4e6, 8e6};
    std::vector<double> all, allCpu;
    double load[3] = {};
    getloadavg(load, 3);
    std::printf(
        "FaceCompare by size band, %d thread%s (ms; both photos of the band, neither kept; load average %.1f):\n",
        threads, threads == 1 ? "" : "s", load[0]);
    std::printf("%10s%10s%10s%10s%14s\n", "band", "calls", "median", "p95", "CPU median");
    for (const double band : bands) {
        std::vector<fs::path> sized;
        for (const char* photo : photos)
            sized.push_back(sizedPhoto(photo, band, std::to_string(int(band / 1e5)) + "-" + photo));
        faceCompare(object, sized[0], sized[1]); // warmed up
        std::vector<double> times, cpu;
        for (int call = 0; call < callsPerBand; ++call) {
            const fs::path& onsite = sized[call % 5];
            const fs::path registration = scratch() / ("registration-" + std::to_string(call) + ".jpg");
            fs::copy_file(sized[(call + 1 + call / 5) % 5], registration, fs::copy_options::overwrite_existing);
            const double cpuStart = processCpuMs();
            const auto start = std::chrono::steady_clock::now();
            faceCompare(object, onsite, registration);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            cpu.push_back(processCpuMs() - cpuStart);
            fs::remove(registration);
        }
        all.insert(all.end(), times.begin(), times.end());
        allCpu.insert(allCpu.end(), cpu.begin(), cpu.end());
        std::printf("%8.1fMP%10zu%10.1f%10.1f%14.1f\n", band / 1e6, times.size(), percentile(times, 0.5),
                    percentile(times, 0.95), percentile(cpu, 0.5));
    }
    std::printf("%10s%10zu%10.1f%10.1f%14.1f\n\n", "0.3-8MP", all.size(), percentile(all, 0.5), percentile(all, 0.95),
                percentile(allCpu, 0.5));
    cv::setNumThreads(previous);
}

// FaceCompare on distinct pairs (a 2 MP on-site photo, a 0.16 MP
// registration photo, each registration photo a file of its own): first
// uncached (both photos described), then the same pairs again with the
// registration descriptors kept (cached, the reference of the same run).
void printCachedAndUncached(int pairs)
{
    ComponentObject object = ComponentObject::create(kRegistry, "ZorvexFace.FaceCheck");
    const char* photos[] = {"obama.jpg", "obama2.jpg", "obama3.jpg", "biden.jpg", "biden2.jpg"};
    std::vector<fs::path> onsite, registration;
    for (const char* photo : photos)
        onsite.push_back(sizedPhoto(photo, 2e6, std::string("pair-onsite-") + photo));
    for (int call = 0; call < pairs; ++call) {
        const fs::path sized = sizedPhoto(photos[(call + 1 + call / 5) % 5], 0.16e6, "pair-registration.jpg");
        registration.push_back(scratch() / ("pair-registration-" + std::to_string(call) + ".jpg"));
        fs::rename(sized, registration.back());
    }
    faceCompare(object, onsite[0], kFaces / "obama2.jpg"); // warmed up
    double load[3] = {};
    getloadavg(load, 3);
    auto timeAll = [&] {
        std::vector<double> times;
        for (int call = 0; call < pairs; ++call) {
            const auto start = std::chrono::steady_clock::now();
            faceCompare(object, onsite[call % 5], registration[call]);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        return times;
    };
    const std::vector<double> uncached = timeAll();
    const std::vector<double> cached = timeAll();
    std::printf("FaceCompare on %d distinct pairs (2 MP on-site, 0.16 MP registration; load average %.1f):\n", pairs,
                load[0]);
    std::printf("  uncached (both photos described): median %.1f ms, p95 %.1f ms\n", percentile(uncached, 0.5),
                percentile(uncached, 0.95));
    std::printf("  cached (registration descriptor kept): median %.1f ms, p95 %.1f ms\n", percentile(cached, 0.5),
                percentile(cached, 0.95));
    std::printf("  ratio uncached / cached: %.2f\n\n", percentile(uncached, 0.5) / percentile(cached, 0.5));
}

// Run in a process of its own: one FaceCompare, then the peak resident size.
int peakMemoryChild(const char* onsite, const char* registration)
{
    ComponentObject object = ComponentObject::create(kRegistry, "ZorvexFace.FaceCheck");
    int similarity = -1;
    try {
        similarity = faceCompare(object, onsite, registration);
    } catch (const std::exception& error) {
        std::printf("error: %s\n", error.what());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld %d\n", usage.ru_maxrss, similarity);
    return 0;
}

std::string runChild(const char* self, const fs::path& onsite, const fs::path& registration)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        execl(self, self, "--peak-memory", onsite.c_str(), registration.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return output;
}

void printPeakMemory(const char* self)
{
    const cv::Mat face = cv::imread((kFaces / "biden2.jpg").string());
    cv::Mat huge;
    cv::resize(face, huge, cv::Size(12000, 12000), 0, 0, cv::INTER_LINEAR);
    const fs::path hugeFile = scratch() / "12000x12000.jpg";
    cv::imwrite(hugeFile.string(), huge, {cv::IMWRITE_JPEG_QUALITY, 90});
    huge.release();
    const auto report = [&](const char* what, const fs::path& onsite) {
        long kilobytes = 0;
        int similarity = 0;
        const std::string output = runChild(self, onsite, kFaces / "biden.jpg");
        if (std::sscanf(output.c_str(), "%ld %d", &kilobytes, &similarity) == 2)
            std::printf("peak memory, %-34s %6.0f MB (similarity to biden.jpg %d)\n", what, kilobytes / 1024.0,
                        similarity);
        else
            std::printf("peak memory, %-34s failed: %s\n", what, output.c_str());
    };
    report("480x480 photo (the baseline):", kFaces / "biden2.jpg");
    report("12000x12000 photo (JPEG, 144 MP):", hugeFile);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--peak-memory") == 0)
        return peakMemoryChild(argv[2], argv[3]);
    printSimilarities();
    printHardFaces();
    printSizeBands(cv::getNumThreads(), 40);
    printSizeBands(1, 15);
    printPeakMemory("/proc/self/exe");
    printCachedAndUncached(40);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(scratch());
    return 0;
}
