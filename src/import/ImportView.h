#pragma once

#include <QList>
#include <QString>

namespace importer {

// The icon of a box an import shows.
enum class BoxIcon { Information, Warning, Critical, Question };

// The boxes of a run: a message with an OK button, or a yes/no question.
// An empty title stands for the product's own.
class ImportBoxes {
public:
    virtual ~ImportBoxes() = default;

    virtual void tell(BoxIcon icon, const QString& text, const QString& title) = 0;
    // True for yes.
    virtual bool ask(BoxIcon icon, const QString& question, const QString& title) = 0;

    // A yes/no question in the middle of a run, under the product title.
    bool confirm(const QString& question) { return ask(BoxIcon::Information, question, {}); }
    // A failure that ends a run, in a critical box under the product title.
    void showFailure(const QString& message) { tell(BoxIcon::Critical, message, {}); }
};

// What an import shows while it runs: the progress window, the run's log and
// its boxes. The import form is one; tests and benchmarks use
// HeadlessImportView.
class ImportView : public virtual ImportBoxes {
public:
    // The progress window: shown without blocking, its prompt changed, closed.
    // Implementations let the window system paint after each change.
    virtual void showProgress(const QString& prompt) = 0;
    virtual void setProgress(const QString& prompt) = 0;
    virtual void closeProgress() = 0;

    virtual void clearLog() = 0;
    virtual void appendLog(const QString& text) = 0;
    virtual QString log() const = 0;
};

// What the photo lookup import shows: its boxes and a busy window.
class PhotoLookupView : public virtual ImportBoxes {
public:
    virtual void showProgress(const QString& prompt) = 0;
    virtual void closeProgress() = 0;
};

// Keeps the log in memory and shows nothing: each box is recorded, and each
// question answered from a queue of answers (yes once the queue is empty).
class HeadlessImportView final : public ImportView, public PhotoLookupView {
public:
    struct Shown {
        BoxIcon icon;
        QString text;
        QString title; // empty: the product's
        bool question;
        bool overProgress; // the progress window was still shown
    };

    void tell(BoxIcon icon, const QString& text, const QString& title) override
    {
        m_shown.append({icon, text, title, false, m_progressShown});
    }
    bool ask(BoxIcon icon, const QString& question, const QString& title) override
    {
        m_shown.append({icon, question, title, true, m_progressShown});
        return m_answers.isEmpty() || m_answers.takeFirst();
    }
    void showProgress(const QString& prompt) override
    {
        m_prompt = prompt;
        m_progressShown = true;
    }
    void setProgress(const QString& prompt) override { m_prompt = prompt; }
    void closeProgress() override { m_progressShown = false; }
    void clearLog() override { m_log.clear(); }
    void appendLog(const QString& text) override { m_log += text; }
    QString log() const override { return m_log; }

    void queueAnswer(bool yes) { m_answers.append(yes); }
    const QList<Shown>& shown() const { return m_shown; }
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const Shown& box : m_shown)
            texts.append(box.text);
        return texts;
    }
    void clearShown() { m_shown.clear(); }

    bool progressShown() const { return m_progressShown; }
    const QString& prompt() const { return m_prompt; }

private:
    QString m_log;
    QString m_prompt;
    QList<Shown> m_shown;
    QList<bool> m_answers;
    bool m_progressShown = false;
};

} // namespace importer
