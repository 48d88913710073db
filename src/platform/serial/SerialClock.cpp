#include "platform/serial/SerialClock.h"

#include <chrono>

namespace platform {

namespace {

class SteadySerialClock final : public SerialClock {
public:
    std::int64_t nowMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    int waitUntil(pollfd& p, std::int64_t deadlineMs) override
    {
        // One more millisecond than is left, so that the wait never ends
        // just short of the deadline; the caller asks again after a minute.
        const std::int64_t left = deadlineMs - nowMs();
        const int timeout = left <= 0 ? 0 : left > 60000 ? 60000 : static_cast<int>(left) + 1;
        p.revents = 0;
        return ::poll(&p, 1, timeout);
    }
};

} // namespace

std::shared_ptr<SerialClock> steadySerialClock()
{
    static const std::shared_ptr<SerialClock> clock = std::make_shared<SteadySerialClock>();
    return clock;
}

} // namespace platform
