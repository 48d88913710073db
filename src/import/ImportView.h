#pragma once

#include <QString>

class QWidget;

namespace importer {

// What an import shows while it runs: the progress window, the run's log,
// the questions it asks and the parent of its message boxes. The import form
// is one; tests and benchmarks use HeadlessImportView.
class ImportView {
public:
    virtual ~ImportView() = default;

    virtual QWidget* dialogParent() = 0;

    // A yes/no question in the middle of a run; true for yes. By default a
    // message box titled with the product title, over dialogParent().
    virtual bool confirm(const QString& question);
    // A failure that ends a run before it starts, in a critical box.
    virtual void showFailure(const QString& message);

    // The progress window: shown without blocking, its prompt changed, closed.
    // Implementations let the window system paint after each change.
    virtual void showProgress(const QString& prompt) = 0;
    virtual void setProgress(const QString& prompt) = 0;
    virtual void closeProgress() = 0;

    virtual void clearLog() = 0;
    virtual void appendLog(const QString& text) = 0;
    virtual QString log() const = 0;
};

// Keeps the log in memory and shows nothing.
class HeadlessImportView final : public ImportView {
public:
    QWidget* dialogParent() override { return nullptr; }
    void showProgress(const QString& prompt) override { m_prompt = prompt; m_progressShown = true; }
    void setProgress(const QString& prompt) override { m_prompt = prompt; }
    void closeProgress() override { m_progressShown = false; }
    void clearLog() override { m_log.clear(); }
    void appendLog(const QString& text) override { m_log += text; }
    QString log() const override { return m_log; }

    bool progressShown() const { return m_progressShown; }
    const QString& prompt() const { return m_prompt; }

private:
    QString m_log;
    QString m_prompt;
    bool m_progressShown = false;
};

} // namespace importer
