#pragma once

namespace core {
class WindowRegistry;
}

namespace verification {

// Registers the session choice, the verification screen, the finder and the
// verdict history with the program's windows.
void registerVerificationWindows(core::WindowRegistry& windows);

} // namespace verification
