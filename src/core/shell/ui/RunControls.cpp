/*
 * Keeps a busy window modal over the whole application, and runs a job while guarding it against
 * being restarted.
 */
#include "core/shell/ui/RunControls.h"

#include <QCoreApplication>
#include <QWidget>

namespace core {

void showApplicationModal(QWidget* dialog)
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
    // Pending events are delivered while the controls are still disabled.
    QCoreApplication::processEvents();
    setEnabled(true);
    running = false;
}

} // namespace core
