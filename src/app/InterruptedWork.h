#pragma once

namespace core {
struct ProgramContext;
}

namespace app {

// Finishes what an earlier run left half done, each subsystem its own: a
// session cleanup stopped after its commit. What fails is logged and tried
// again at the next start; nothing here opens a window.
void finishInterruptedWork(core::ProgramContext& context);

} // namespace app
