/*
 * Pairs a busy window with an optional BusyRun claim. When the claim fails, the window is deleted
 * at once without being shown; otherwise it is shown application-modal. finish() deletes the
 * window and gives up the claim.
 */
#include "core/shell/ui/BusyDialog.h"

#include "core/shell/ui/SharedDialogs.h"

namespace core {

BusyDialog::BusyDialog(QWidget* window, const QString& what)
    : m_window(window)
{
    // The claim is made before showing, so a refused window is never painted.
    m_run.emplace(what);
    if (!m_run->claimed()) {
        finish();
        return;
    }
    show();
}

BusyDialog::BusyDialog(QWidget* window)
    : m_window(window)
{
    show();
}

void BusyDialog::show()
{
    if (m_window) {
        m_window->setWindowModality(Qt::ApplicationModal);
        m_window->show();
        m_window->raise();
        processPendingEvents();
    }
}

BusyDialog::~BusyDialog()
{
    finish();
}

void BusyDialog::finish()
{
    if (m_window) {
        m_window->hide();
        // QPointer becomes null after the delete, so the destructor's second finish() leaves the
        // window alone.
        delete m_window;
    }
    m_run.reset();
}

} // namespace core
