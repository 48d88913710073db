#pragma once

#include "core/busy/BusyRun.h"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace core {

// The busy window of a long run (export, merge, cleanup, compaction, online
// report, registration upload). It claims the process's one run (BusyRun)
// and, when it has it, shows the window application-modal, painted before
// the work starts, so no other window can start a run meanwhile.
class BusyDialog {
public:
    // Takes the window (FrmProgressBar, Frmstart, ...). When another run
    // holds the claim the window is deleted unshown and claimed() is false.
    BusyDialog(QWidget* window, const QString& what);
    // Shows the window only, for a run whose logic holds the claim itself.
    explicit BusyDialog(QWidget* window);
    // finish()
    ~BusyDialog();
    BusyDialog(const BusyDialog&) = delete;
    BusyDialog& operator=(const BusyDialog&) = delete;

    bool claimed() const { return m_run && m_run->claimed(); }
    QWidget* window() const { return m_window; }

    // Unloads the window and gives up the claim: the run's closing message
    // comes after this.
    void finish();

private:
    void show();

    std::optional<BusyRun> m_run;
    QPointer<QWidget> m_window;
};

} // namespace core
