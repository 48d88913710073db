#pragma once

#include "core/paths/ProgramTree.h"
#include "core/shell/ui/Startup.h"

#include <memory>

namespace bench {

// Lays out a delivered program folder at tree from the sample deployment.
// False, with the reason on stderr, when it cannot.
bool makeSampleProgramFolder(const core::ProgramTree& tree);

// The same, then opened as start-up opens it, without windows. nullptr, with
// the reason on stderr, when either step fails.
std::unique_ptr<core::AppContext> openSampleProgramFolder(const core::ProgramTree& tree);

} // namespace bench
