// OpenCV's loops for the face engine's users: on OpenCV's own pool for one
// user, on the thread that starts them while several users live, with every
// result of the engine the same to the bit either way; the setting changes
// only while no work is under way.

#include "facecheck/FaceChecker.h"
#include "facecheck/OpenCvLoops.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using facecheck::OpenCvLoops;

const fs::path kFaces = fs::path(CANDICAM_TEST_DATA) / "faces";
const fs::path kProgram = CANDICAM_PROGRAM_DIR;
const char* const kPhotos[] = {"obama.jpg", "obama2.jpg", "obama3.jpg", "biden.jpg", "biden2.jpg"};

// Each photo's descriptor, made as a user's work; empty without a face.
std::vector<std::vector<float>> describeAll(facecheck::FaceChecker& checker)
{
    const OpenCvLoops::Work work;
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

int loopParts()
{
    return 4 * std::max(cv::getNumThreads(), 2);
}

// One loop on each of three threads, each as a user's work.
void expectLoopsOnTheirOwnThreads()
{
    std::vector<Loop> loops(3);
    std::vector<std::thread::id> ids(loops.size());
    std::vector<std::thread> starters;
    for (std::size_t i = 0; i < loops.size(); ++i)
        starters.emplace_back([&, i] {
            const OpenCvLoops::Work work;
            ids[i] = std::this_thread::get_id();
            loops[i] = runLoop(loopParts());
        });
    for (std::thread& starter : starters)
        starter.join();
    for (std::size_t i = 0; i < loops.size(); ++i) {
        EXPECT_EQ(loops[i].threads, std::set<std::thread::id>{ids[i]});
        EXPECT_EQ(loops[i].visits, std::vector<int>(loops[i].visits.size(), 1));
    }
}

// One loop as a user's work on this thread, shared out by OpenCV's pool.
void expectLoopOnThePool()
{
    const OpenCvLoops::Work work;
    const Loop loop = runLoop(loopParts());
    EXPECT_EQ(loop.visits, std::vector<int>(loop.visits.size(), 1));
    if (cv::getNumThreads() > 1) {
        EXPECT_GT(loop.threads.size(), 1u);
    }
}

TEST(OpenCvLoops, DescriptorsOfSeveralUsersOnSeveralThreadsEqualOneUsersToTheBit)
{
    const fs::path models = kProgram / "models";
    const int threads = cv::getNumThreads();
    std::vector<std::vector<float>> expected;
    {
        const OpenCvLoops::User alone;
        facecheck::FaceChecker checker(models);
        expected = describeAll(checker);
    }
    ASSERT_FALSE(expected.front().empty());

    std::vector<std::vector<std::vector<float>>> results(3);
    {
        const std::vector<OpenCvLoops::User> users(results.size());
        EXPECT_EQ(cv::getNumThreads(), threads); // the count that decides how work is cut
        std::vector<std::thread> workers;
        for (auto& result : results)
            workers.emplace_back([&result, &models] {
                facecheck::FaceChecker checker(models);
                result = describeAll(checker);
            });
        for (std::thread& worker : workers)
            worker.join();
    }
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}

TEST(OpenCvLoops, SeveralUsersKeepLoopsOnTheirThreadsAndOneUserHasThePool)
{
    const int threads = cv::getNumThreads();
    {
        const OpenCvLoops::User first;
        expectLoopOnThePool();
        {
            const std::vector<OpenCvLoops::User> more(2);
            expectLoopsOnTheirOwnThreads();
        }
        expectLoopOnThePool();
    }
    EXPECT_EQ(cv::getNumThreads(), threads);
    expectLoopOnThePool();
}

TEST(OpenCvLoops, TheSettingWaitsUntilNoWorkIsUnderWay)
{
    const OpenCvLoops::User first;
    std::optional<OpenCvLoops::Work> running(std::in_place);
    std::optional<OpenCvLoops::User> second(std::in_place);
    // A second user came while work was under way: the pool still serves.
    expectLoopOnThePool();
    running.reset();
    expectLoopsOnTheirOwnThreads();

    running.emplace();
    second.reset();
    // The second user went while work was under way: loops stay inline.
    expectLoopsOnTheirOwnThreads();
    running.reset();
    expectLoopOnThePool();
}

} // namespace
