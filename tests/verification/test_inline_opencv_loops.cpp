// OpenCV's loops while several face workers run: on the thread that starts
// them, with every result of the face engine the same to the bit as with
// OpenCV's own pool, which serves again afterwards.

#include "facecheck/FaceChecker.h"
#include "verification/InlineOpenCvLoops.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kFaces = fs::path(CANDICAM_TEST_DATA) / "faces";
const fs::path kProgram = CANDICAM_PROGRAM_DIR;
const char* const kPhotos[] = {"obama.jpg", "obama2.jpg", "obama3.jpg", "biden.jpg", "biden2.jpg"};

// Each photo's descriptor; empty without a face.
std::vector<std::vector<float>> describeAll(facecheck::FaceChecker& checker)
{
    std::vector<std::vector<float>> all;
    for (const char* photo : kPhotos) {
        const auto descriptor =
            checker.describe(facecheck::Picture::read(kFaces / photo), kProgram / "haarcascade_frontalface_alt.xml");
        all.push_back(descriptor ? std::vector<float>(descriptor->begin(), descriptor->end()) : std::vector<float>{});
    }
    return all;
}

// The threads that ran the parts of one loop of `parts` parts, each part
// sleeping a little so that a pool has time to share them out; how often
// each index was visited.
struct Loop {
    std::set<std::thread::id> threads;
    std::vector<int> visits;
};

Loop runLoop(int parts)
{
    Loop loop;
    loop.visits.assign(std::size_t(parts) * 10, 0);
    std::mutex mutex;
    cv::parallel_for_(
        cv::Range(0, parts * 10),
        [&](const cv::Range& range) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            std::lock_guard lock(mutex);
            loop.threads.insert(std::this_thread::get_id());
            for (int i = range.start; i < range.end; ++i)
                ++loop.visits[std::size_t(i)];
        },
        parts);
    return loop;
}

TEST(InlineOpenCvLoops, FaceDescriptorsOnSeveralThreadsEqualThePoolsToTheBit)
{
    const fs::path models = kProgram / "models";
    facecheck::FaceChecker pooled(models);
    const auto expected = describeAll(pooled);
    ASSERT_FALSE(expected.front().empty());

    const int threads = cv::getNumThreads();
    verification::InlineOpenCvLoops inlineLoops;
    EXPECT_EQ(cv::getNumThreads(), threads); // the count that decides how work is cut
    std::vector<std::vector<std::vector<float>>> results(3);
    std::vector<std::thread> workers;
    for (auto& result : results)
        workers.emplace_back([&result, &models] {
            facecheck::FaceChecker checker(models);
            result = describeAll(checker);
        });
    for (std::thread& worker : workers)
        worker.join();
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}

TEST(InlineOpenCvLoops, LoopsStayOnTheirThreadAndThePoolServesAfterwards)
{
    const int threads = cv::getNumThreads();
    const int parts = 4 * std::max(threads, 2);
    {
        verification::InlineOpenCvLoops inlineLoops;
        std::vector<Loop> loops(3);
        std::vector<std::thread::id> ids(loops.size());
        std::vector<std::thread> starters;
        for (std::size_t i = 0; i < loops.size(); ++i)
            starters.emplace_back([&, i] {
                ids[i] = std::this_thread::get_id();
                loops[i] = runLoop(parts);
            });
        for (std::thread& starter : starters)
            starter.join();
        for (std::size_t i = 0; i < loops.size(); ++i) {
            EXPECT_EQ(loops[i].threads, std::set<std::thread::id>{ids[i]});
            EXPECT_EQ(loops[i].visits, std::vector<int>(loops[i].visits.size(), 1));
        }
    }
    EXPECT_EQ(cv::getNumThreads(), threads);
    const Loop after = runLoop(parts);
    EXPECT_EQ(after.visits, std::vector<int>(after.visits.size(), 1));
    if (threads > 1) {
        EXPECT_GT(after.threads.size(), 1u);
    }
}

} // namespace
