#include "facecheck/OpenCvLoops.h"

#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>

#include <memory>
#include <mutex>

namespace facecheck {

namespace {

// Runs every part of a loop on the calling thread, in order, and reports a
// fixed thread count.
class CallingThreadLoops : public cv::parallel::ParallelForAPI {
public:
    explicit CallingThreadLoops(int threads)
        : m_threads(threads)
    {
    }

    void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override
    {
        if (tasks > 0)
            body(0, tasks, data);
    }
    int getThreadNum() const override { return 0; }
    int getNumThreads() const override { return m_threads; }
    int setNumThreads(int threads) override
    {
        const int before = m_threads;
        m_threads = threads;
        return before;
    }
    const char* getName() const override { return "calling-thread"; }

private:
    int m_threads;
};

struct State {
    std::mutex mutex;
    int users = 0;
    int working = 0;
    bool inlined = false;
};

State& state()
{
    static State instance;
    return instance;
}

// Brings OpenCV's setting in line with the number of users, unless work is
// under way. Called with the state locked.
void settle(State& s)
{
    const bool wanted = s.users > 1;
    if (s.working > 0 || wanted == s.inlined)
        return;
    // The count is the pool's while the pool serves: taken before the switch.
    // The component library stays loaded for the life of the process, so
    // OpenCV never holds loops whose code has gone.
    cv::parallel::setParallelForBackend(wanted ? std::make_shared<CallingThreadLoops>(cv::getNumThreads())
                                               : std::shared_ptr<cv::parallel::ParallelForAPI>(),
                                        /*propagateNumThreads=*/false);
    s.inlined = wanted;
}

} // namespace

OpenCvLoops::User::User()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    ++s.users;
    settle(s);
}

OpenCvLoops::User::~User()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    --s.users;
    settle(s);
}

OpenCvLoops::Work::Work()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    ++s.working;
}

OpenCvLoops::Work::~Work()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    --s.working;
    settle(s);
}

} // namespace facecheck
