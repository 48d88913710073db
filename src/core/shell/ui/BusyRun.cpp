/*
 * Keeps one process-wide flag that says whether a long run holds the claim. Only the BusyRun that
 * set the flag clears it, so a refused second claim leaves the first one in force.
 * runWithControlsOff() guards a button's run with a flag the caller owns.
 */
#include "core/shell/ui/BusyRun.h"

#include <QCoreApplication>
#include <QWidget>

namespace core {

namespace {
// Runs and their dialogs live on the user-interface thread only.
bool g_running = false;
} // namespace

BusyRun::BusyRun()
{
    if (!g_running) {
        g_running = true;
        m_claimed = true;
    }
}

BusyRun::~BusyRun()
{
    if (m_claimed)
        g_running = false;
}

bool BusyRun::running()
{
    return g_running;
}

void BusyRun::showDialog(QWidget* dialog)
{
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->raise();
}

void runWithControlsOff(bool& running, const std::function<void(bool)>& setEnabled, const std::function<void()>& run)
{
    if (running)
        return;
    running = true;
    setEnabled(false);
    run();
    // Events queued during the run are handled while the controls are still disabled. Clicks held
    // back are therefore dropped before setEnabled(true).
    QCoreApplication::processEvents();
    setEnabled(true);
    running = false;
}

} // namespace core
