#pragma once

#include <functional>

class QWidget;

namespace core {

// Shows a long run's busy window application-modal, without blocking, so no
// other window takes input (or starts another run) while it is up.
void showApplicationModal(QWidget* dialog);

// Runs `run` from a window's button, one run at a time: `running` is set for
// its length and the window's controls are off (setEnabled(false)) while it
// lets window events through. Clicks held back meanwhile reach the still
// disabled controls afterwards and are dropped, rather than starting the run
// again. A call while `running` is set does nothing.
void runWithControlsOff(bool& running, const std::function<void(bool)>& setEnabled, const std::function<void()>& run);

} // namespace core
