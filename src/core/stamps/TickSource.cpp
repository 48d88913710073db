#include "core/stamps/TickSource.h"

#include <chrono>
#include <cstdint>

namespace core {

qint32 MonotonicTickSource::tickCount() const
{
    // steady_clock counts from system start on Linux. Keep the low 32 bits
    // and read them signed, as a 32-bit millisecond counter would.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return static_cast<qint32>(static_cast<std::uint32_t>(ms));
}

} // namespace core
