#pragma once

namespace core {
class WindowRegistry;
}

namespace app {

// Registers every window of the system under its name (the shell's, the
// exam site's, the desk's, import, verification, results, exchange and
// maintenance): what the program offers once start-up is through.
void registerProgramWindows(core::WindowRegistry& windows);

} // namespace app
