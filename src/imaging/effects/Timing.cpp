/*
 * Waits between effect frames on a replaceable clock. A mutex guards the current clock and frame
 * hook; WaitMs copies both under the lock, then runs the hook and sleeps outside it. A slow hook
 * or a long wait therefore never holds the lock.
 */
#include "imaging/effects/Timing.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace imvertia {

namespace {

class SteadyClock final : public Clock {
public:
    std::uint64_t nowMs() override
    {
        return std::uint64_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }
    void sleepUntilMs(std::uint64_t deadline) override
    {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadline)));
    }
};

std::mutex g_mutex;
SteadyClock g_steady;
Clock* g_clock = &g_steady;
FrameHook g_hook;

} // namespace

void setClock(Clock* clock)
{
    std::lock_guard lock(g_mutex);
    g_clock = clock ? clock : &g_steady;
}

void setFrameHook(FrameHook hook)
{
    std::lock_guard lock(g_mutex);
    g_hook = std::move(hook);
}

void WaitMs(std::uint32_t ms)
{
    Clock* clock;
    FrameHook hook;
    {
        std::lock_guard lock(g_mutex);
        clock = g_clock;
        hook = g_hook;
    }
    if (hook)
        hook(ms);
    const std::uint64_t start = clock->nowMs();
    // The sleep is repeated until the full interval has passed, in case it returns early; a delay
    // of 0 returns without sleeping.
    while (clock->nowMs() - start < ms)
        clock->sleepUntilMs(start + ms);
}

} // namespace imvertia
