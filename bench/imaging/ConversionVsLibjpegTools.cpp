// BmpToJpg and JpgToBmp against libjpeg-turbo's own tools on one generated
// 12-megapixel picture: `cjpeg -quality 85 -baseline` and `djpeg -bmp`.
// Each side runs five times, alternating; the report gives the medians and
// their ratio (goal: at most 1.25) and checks that BmpToJpg's JPEG is the
// same file as cjpeg's. The tools run as processes, so their times include
// start-up (about a millisecond).
#include "platform/imvertia/imvertia.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Four thousand by three thousand pixels is the 12 megapixels; kGoal bounds median(ours) divided
// by median(tool).
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kRuns = 5;
constexpr double kGoal = 1.25;

// Writes the low `bytes` bytes of value, least significant first: value 54 with 4 bytes gives 36
// 00 00 00 in hex.
void writeLe(std::ofstream& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(char((value >> (8 * i)) & 0xFF));
}

// Smooth gradients with a little noise: compresses like a camera frame.
void writePicture(const std::string& path)
{
    // Each BMP row is padded up to a multiple of 4 bytes: 4000 × 3 = 12000 needs no padding, while
    // a width of 5 would give 15 + 3 = 18, masked down to 16.
    const std::uint32_t rowBytes = (kWidth * 3 + 3) & ~3u;
    std::ofstream out(path, std::ios::binary);
    out.write("BM", 2);
    // The file size is the 54 header bytes plus the pixels: 54 + 12000 × 3000 = 36,000,054.
    writeLe(out, 54 + rowBytes * kHeight, 4);
    writeLe(out, 0, 4);
    // Pixels start at 54, right after the 14-byte file header and the 40-byte info header.
    writeLe(out, 54, 4);
    // A positive height means the rows are stored bottom-up.
    for (std::uint32_t v : {40u, std::uint32_t(kWidth), std::uint32_t(kHeight)})
        writeLe(out, v, 4);
    writeLe(out, 1, 2);
    writeLe(out, 24, 2);
    // The six fields are compression (0 means none), image size (written at i == 1), two
    // resolutions and two colour counts.
    for (int i = 0; i < 6; ++i)
        writeLe(out, i == 1 ? rowBytes * kHeight : 0, 4);
    // The row starts zeroed, so its padding bytes are always written as zero.
    std::vector<char> row(rowBytes, 0);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // A fixed seed makes every run produce the same picture; the top 4 bits of the seed
            // give noise from -8 to 7.
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            const int shade = (x * 255 / kWidth + y * 255 / kHeight) / 2;
            // 24-bit BMP stores blue first; alternate 200-pixel bands add 40 to blue.
            row[3 * x] = char(std::clamp(shade + noise + ((x / 200) % 2) * 40, 0, 255));
            row[3 * x + 1] = char(std::clamp(y * 255 / kHeight + noise, 0, 255));
            row[3 * x + 2] = char(std::clamp(255 - shade + noise, 0, 255));
        }
        out.write(row.data(), std::streamsize(row.size()));
    }
}

// posix_spawn does not search PATH, so command[0] must be a full path. The result is true only if
// the child exits normally with status 0.
bool run(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <class F>
double millisecondsOf(F&& work)
{
    const auto start = Clock::now();
    // A failed side throws rather than yielding a time, so main reports it and returns 2.
    if (!work())
        throw std::runtime_error("a conversion failed");
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // With kRuns = 5 the sorted index 2 is the middle value; an even count would pick the upper
    // middle.
    return values[values.size() / 2];
}

std::vector<char> contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs both sides alternately (after one warm-up each); returns the ratio.
template <class Ours, class Theirs>
double compare(const char* name, const char* tool, Ours ours, Theirs theirs)
{
    // These warm-up runs are discarded, so caches are loaded before timing starts.
    millisecondsOf(ours);
    millisecondsOf(theirs);
    std::vector<double> oursMs, theirsMs;
    // Alternating the sides spreads any drift in the machine over both of them.
    for (int i = 0; i < kRuns; ++i) {
        oursMs.push_back(millisecondsOf(ours));
        theirsMs.push_back(millisecondsOf(theirs));
    }
    const double ratio = median(oursMs) / median(theirsMs);
    std::printf("%-9s median %7.1f ms   %-30s median %7.1f ms   ratio %.3f (goal <= %.2f: %s)\n", name, median(oursMs),
                tool, median(theirsMs), ratio, kGoal, ratio <= kGoal ? "met" : "MISSED");
    return ratio;
}

} // namespace

int main()
{
    // The process id keeps concurrent runs from sharing a folder.
    const fs::path folder = fs::temp_directory_path() / ("imvertia-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string bmp = (folder / "picture.bmp").string();
    const std::string ours = (folder / "ours.jpg").string();
    const std::string theirs = (folder / "cjpeg.jpg").string();
    const std::string oursBmp = (folder / "ours.bmp").string();
    const std::string theirsBmp = (folder / "djpeg.bmp").string();
    int status = 0;
    try {
        writePicture(bmp);
        std::printf("picture: %d x %d, 24 bits, %.1f MB\n", kWidth, kHeight, double(fs::file_size(bmp)) / 1e6);

        const double encode = compare(
            "BmpToJpg", "cjpeg -quality 85 -baseline", [&] { return BmpToJpg(bmp.c_str(), ours.c_str(), -1, 85) == 1; },
            [&] {
                return run({"/usr/bin/cjpeg", "-quality", "85", "-baseline", "-outfile", theirs, bmp});
            });
        // Both files come from the last timed run of each side.
        const bool identical = contents(ours) == contents(theirs);
        std::printf("BmpToJpg output %s cjpeg's (%ju bytes)\n", identical ? "is byte-identical to" : "DIFFERS from",
                    std::uintmax_t(fs::file_size(ours)));

        const double decode = compare(
            "JpgToBmp", "djpeg -bmp", [&] { return JpgToBmp(theirs.c_str(), oursBmp.c_str(), 24) == 1; },
            [&] {
                return run({"/usr/bin/djpeg", "-bmp", "-outfile", theirsBmp, theirs});
            });
        // Exit status is 0 when the outputs match and both ratios are within kGoal, otherwise 1;
        // an exception gives 2.
        status = identical && encode <= kGoal && decode <= kGoal ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        status = 2;
    }
    // Cleanup runs after the catch, so it happens on success and on failure.
    fs::remove_all(folder);
    return status;
}
