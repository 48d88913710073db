#pragma once

#include "core/shell/ui/SharedDialogs.h"

#include <QPointer>
#include <QString>

namespace core {

// The busy dialog of a long run (core/shell LongRun): frmProgressBar shown
// application-modal without an owner, with its prompt, painted before the
// run goes on. While it is up the operator reaches no other window, so no
// second long run can be started. Closed by close() or on destruction.
class BusyDialog {
public:
    explicit BusyDialog(const QString& prompt);
    ~BusyDialog();
    BusyDialog(const BusyDialog&) = delete;
    BusyDialog& operator=(const BusyDialog&) = delete;

    void setPrompt(const QString& prompt);
    void close();
    // The window while it is shown; nullptr after close().
    FrmProgressBar* window() const { return m_window; }

private:
    QPointer<FrmProgressBar> m_window;
};

} // namespace core
