#pragma once

#include <functional>

class QWidget;

namespace core {

// The long runs of the program (export, merge, session cleanup, compaction,
// online reporting, registration upload) go one at a time. A run claims the
// one place for its whole length; a second claim fails while it is held.
// The busy dialog of a run is application-modal, so no other window takes
// input while it is shown.
class BusyRun {
public:
    BusyRun();
    ~BusyRun();
    BusyRun(const BusyRun&) = delete;
    BusyRun& operator=(const BusyRun&) = delete;

    // False when another run held the place already; this one must not start.
    bool claimed() const { return m_claimed; }

    // Whether some run is under way.
    static bool running();

    // Shows a run's busy dialog application-modal, without blocking.
    static void showDialog(QWidget* dialog);

private:
    bool m_claimed = false;
};

// Runs `run` from a window's button, one run at a time: `running` is set for
// its length and the window's controls are off (setEnabled(false)) while it
// lets window events through. Clicks held back meanwhile reach the still
// disabled controls afterwards and are dropped, rather than starting the run
// again. A call while `running` is set does nothing.
void runWithControlsOff(bool& running, const std::function<void(bool)>& setEnabled, const std::function<void()>& run);

} // namespace core
