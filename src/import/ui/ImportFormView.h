#pragma once

#include "import/ImportView.h"

#include <QElapsedTimer>
#include <QPointer>

class QPlainTextEdit;
class QWidget;

namespace core {
class FrmProgressBar;
}

namespace importer {

// The import as the form shows it: the shared progress window frmProgressBar,
// the log box and the system's message boxes over the form. The window system paints after each change of the prompt,
// at most about sixty times a second: a list of thousands of candidates
// would otherwise spend more time painting than importing.
class ImportFormView final : public ImportView, public PhotoLookupView {
public:
    // logBox may be nullptr for a window without a log.
    ImportFormView(QWidget* form, QPlainTextEdit* logBox);
    ~ImportFormView() override;

    void tell(BoxIcon icon, const QString& text, const QString& title) override;
    bool ask(BoxIcon icon, const QString& question, const QString& title) override;
    void showProgress(const QString& prompt) override;
    void setProgress(const QString& prompt) override;
    void closeProgress() override;
    void clearLog() override;
    void appendLog(const QString& text) override;
    QString log() const override { return m_log; }

private:
    void paint();

    QWidget* m_form;
    QPlainTextEdit* m_logBox;
    QPointer<core::FrmProgressBar> m_progress;
    QElapsedTimer m_sincePaint;
    QString m_log;
};

} // namespace importer
