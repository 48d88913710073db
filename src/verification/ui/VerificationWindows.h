#pragma once

namespace core {
class WindowRegistry;
}

namespace verification {

// Registers the verification windows: the session choice, the verification
// screen, the finder, the verdict history and the automatic comparison; and
// the result windows: the result search, the candidate viewer, the
// audit-change query and the statistics.
void registerVerificationWindows(core::WindowRegistry& windows);

} // namespace verification
