/*
 * Adapts the import's view calls to widgets. Messages go through core::MessageBox over the form,
 * and progress goes through one FrmProgressBar that showProgress creates on first use. Log text
 * goes both into m_log and, when there is one, the log box. setProgress only retitles a window
 * that showProgress already opened. paint calls core::processPendingEvents and restarts
 * m_sincePaint, which throttles the repaints that later setProgress calls ask for.
 */
#include "import/ui/ImportFormView.h"

#include "core/shell/MessageBox.h"
#include "core/shell/ui/SharedDialogs.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace importer {

namespace {

using core::MessageBox;

// 16 ms between paints gives the rate of about sixty a second: 1000 / 16 is about 62.
constexpr qint64 kPaintIntervalMs = 16;

MessageBox::Icon boxIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Information:
        return MessageBox::Icon::Information;
    case BoxIcon::Warning:
        return MessageBox::Icon::Warning;
    case BoxIcon::Critical:
        return MessageBox::Icon::Critical;
    case BoxIcon::Question:
        return MessageBox::Icon::Question;
    }
    // Reached only for a value outside the four named enumerators.
    return MessageBox::Icon::None;
}

QString boxTitle(const QString& title)
{
    // An empty title falls back to the program-wide title from MessageBox::productTitle.
    return title.isEmpty() ? MessageBox::productTitle() : title;
}

} // namespace

ImportFormView::ImportFormView(QWidget* form, QPlainTextEdit* logBox)
    : m_form(form)
    , m_logBox(logBox)
{
}

ImportFormView::~ImportFormView()
{
    // Closing here keeps the progress window from outliving the view that owns it.
    closeProgress();
}

void ImportFormView::tell(BoxIcon icon, const QString& text, const QString& title)
{
    MessageBox::show(m_form, boxTitle(title), text, boxIcon(icon));
}

bool ImportFormView::ask(BoxIcon icon, const QString& question, const QString& title)
{
    // Only Yes counts as consent. No, or any other way the box is closed, returns false.
    return MessageBox::show(m_form, boxTitle(title), question, boxIcon(icon),
                            MessageBox::Buttons(MessageBox::Yes) | MessageBox::No)
        == MessageBox::Yes;
}

void ImportFormView::paint()
{
    core::processPendingEvents();
    m_sincePaint.start();
}

void ImportFormView::showProgress(const QString& prompt)
{
    // The window is made once, with the form as parent, and is reused by later calls until
    // closeProgress deletes it.
    if (!m_progress)
        m_progress = new core::FrmProgressBar(m_form);
    m_progress->SetProgressTitle(prompt);
    m_progress->show();
    paint();
}

void ImportFormView::setProgress(const QString& prompt)
{
    if (m_progress)
        m_progress->SetProgressTitle(prompt);
    // An invalid timer means nothing was painted yet, so the first update paints at once. After a
    // paint at 0 ms, updates at 5 and 10 ms only retitle the window, and an update at 17 ms paints
    // again.
    if (!m_sincePaint.isValid() || m_sincePaint.elapsed() >= kPaintIntervalMs)
        paint();
}

void ImportFormView::closeProgress()
{
    // After the delete the QPointer reads null, so a second call, such as the one from the
    // destructor, deletes nothing.
    delete m_progress;
}

void ImportFormView::clearLog()
{
    // The stored log is cleared even when there is no box.
    m_log.clear();
    if (m_logBox)
        m_logBox->clear();
}

void ImportFormView::appendLog(const QString& text)
{
    m_log += text;
    if (!m_logBox)
        return;
    QString shown = text;
    // Only the shown copy loses '\r', so log() returns the text exactly as appended.
    shown.remove(u'\r');
    // Moving to the end first makes the insert append even if the operator clicked elsewhere in
    // the box.
    m_logBox->moveCursor(QTextCursor::End);
    m_logBox->insertPlainText(shown);
    // Scrolls to the bottom so that the newest line is in view.
    m_logBox->verticalScrollBar()->setValue(m_logBox->verticalScrollBar()->maximum());
}

} // namespace importer
