#pragma once

#include "core/paths/ProgramTree.h"
#include "core/shell/ui/Startup.h"

#include <QString>
#include <memory>

namespace testsupport {

// Lays out a delivered program folder (the sample exams and areas, the
// administrator "system") at tree. False, with a test failure added, when it
// cannot; *initialPassword receives the administrator's initial password.
bool makeDeliveredProgramFolder(const core::ProgramTree& tree, QString* initialPassword = nullptr);

// The same, then opened as start-up opens it, without windows. nullptr, with
// a test failure added, when either step fails.
std::unique_ptr<core::AppContext> openDeliveredProgramFolder(const core::ProgramTree& tree,
                                                             QString* initialPassword = nullptr);

} // namespace testsupport
