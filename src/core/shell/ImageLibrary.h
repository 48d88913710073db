#pragma once

#include "core/paths/ProgramTree.h"
#include "platform/imvertia/ImvertiaLibrary.h"

namespace core {

// The image library (libImvertia) of the program folder: one for the run,
// loaded by name on its first call. Its JPEG messages reach the operator as
// message boxes owned by the active window: "JPEG Fatal Error" with the
// critical icon, "JPEG Error" with none; each with an OK button.
platform::ImvertiaLibrary& imageLibrary(const ProgramTree& tree);

} // namespace core
