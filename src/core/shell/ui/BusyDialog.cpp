#include "core/shell/ui/BusyDialog.h"

#include "core/shell/ui/SharedDialogs.h"

namespace core {

BusyDialog::BusyDialog(const QString& prompt)
    : m_window(new FrmProgressBar(nullptr))
{
    m_window->setWindowModality(Qt::ApplicationModal);
    m_window->SetProgressTitle(prompt);
    m_window->show();
    processPendingEvents();
}

BusyDialog::~BusyDialog()
{
    close();
}

void BusyDialog::setPrompt(const QString& prompt)
{
    if (!m_window)
        return;
    m_window->SetProgressTitle(prompt);
    processPendingEvents();
}

void BusyDialog::close()
{
    if (!m_window)
        return;
    FrmProgressBar* window = m_window;
    m_window = nullptr;
    window->hide();
    delete window;
}

} // namespace core
