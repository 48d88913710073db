#pragma once

#include <cstdint>
#include <memory>
#include <poll.h>

namespace platform {

// The clock a serial port's time-outs run on: milliseconds from any fixed
// start, and a wait for a descriptor that ends at a time on that clock. The
// default is the monotonic clock waiting in poll(); a test gives one of its
// own to let the time-outs pass without waiting.
class SerialClock {
public:
    virtual ~SerialClock() = default;
    virtual std::int64_t nowMs() = 0;
    // Waits until the descriptor is ready for p.events or the clock has
    // reached deadlineMs. Returns as poll() for one descriptor does: 1 with
    // p.revents set, 0 when the deadline came first, -1 with errno.
    virtual int waitUntil(pollfd& p, std::int64_t deadlineMs) = 0;
};

// The monotonic clock, shared by every port that was given none.
std::shared_ptr<SerialClock> steadySerialClock();

} // namespace platform
