#pragma once

namespace core {
class WindowRegistry;
}

namespace verification {

// Registers the session choice, the verification screen, the finder, the
// verdict history and the automatic comparison with the program's windows.
void registerVerificationWindows(core::WindowRegistry& windows);

// Registers the result windows: the result search, the candidate viewer, the
// audit-change query and the statistics.
void registerResultWindows(core::WindowRegistry& windows);

} // namespace verification
