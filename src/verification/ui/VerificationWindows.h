#pragma once

namespace core {
class WindowRegistry;
}

namespace verification {

// Registers the session choice, the verification screen, the finder, the
// verdict history and the automatic comparison with the program's windows.
void registerVerificationWindows(core::WindowRegistry& windows);

} // namespace verification
