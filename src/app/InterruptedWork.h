#pragma once

namespace core {
struct ProgramContext;
}

namespace app {

// Finishes what an earlier run left half done, each subsystem its own: a
// session cleanup or a merge stopped after its commit (then the merge's work
// folder is emptied), and the files of a photo save cut short. What fails is
// logged and tried again at the next start; nothing here opens a window.
void finishInterruptedWork(core::ProgramContext& context);

} // namespace app
