#pragma once

#include <cstdint>
#include <functional>

namespace imvertia {

// The clock the effects wait on: milliseconds from any fixed start, and a
// sleep until a later time. The default is the monotonic clock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t nowMs() = 0;
    virtual void sleepUntilMs(std::uint64_t deadline) = 0;
};

// Replaces the clock (null restores the monotonic one). For tests.
void setClock(Clock* clock);

// Called with the delay at each wait between two frames of an effect, before
// the wait. For tests: they look at the picture frame by frame.
using FrameHook = std::function<void(std::uint32_t delayMs)>;
void setFrameHook(FrameHook hook);

// Blocks the calling thread for `ms` milliseconds without processing any
// messages.
void WaitMs(std::uint32_t ms);

} // namespace imvertia
