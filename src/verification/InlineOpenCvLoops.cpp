/*
 * Replaces OpenCV's parallel_for backend for this object's lifetime with one that runs each loop
 * as a single range on the calling thread. It keeps reporting the thread count OpenCV had at
 * construction, and it passes an empty backend on destruction.
 */
#include "verification/InlineOpenCvLoops.h"

#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>

#include <memory>

namespace verification {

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
        // The whole range 0..tasks goes to one call of the body; a zero or negative count runs
        // nothing.
        if (tasks > 0)
            body(0, tasks, data);
    }
    // Always 0, since every loop body runs on the caller.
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

} // namespace

InlineOpenCvLoops::InlineOpenCvLoops()
{
    // The current count is handed over explicitly, so code that queries getNumThreads sees the
    // same number as before.
    cv::parallel::setParallelForBackend(std::make_shared<CallingThreadLoops>(cv::getNumThreads()),
                                        /*propagateNumThreads=*/false);
}

InlineOpenCvLoops::~InlineOpenCvLoops()
{
    cv::parallel::setParallelForBackend(std::shared_ptr<cv::parallel::ParallelForAPI>(),
                                        /*propagateNumThreads=*/false);
}

} // namespace verification
