#include "import/ui/ImportFormView.h"

#include "core/shell/ui/SharedDialogs.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace importer {

namespace {
constexpr qint64 kPaintIntervalMs = 16;
}

ImportFormView::ImportFormView(QWidget* form, QPlainTextEdit* logBox)
    : m_form(form)
    , m_logBox(logBox)
{
}

ImportFormView::~ImportFormView()
{
    closeProgress();
}

void ImportFormView::paint()
{
    core::processPendingEvents();
    m_sincePaint.start();
}

void ImportFormView::showProgress(const QString& prompt)
{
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
    if (!m_sincePaint.isValid() || m_sincePaint.elapsed() >= kPaintIntervalMs)
        paint();
}

void ImportFormView::closeProgress()
{
    delete m_progress;
}

void ImportFormView::clearLog()
{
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
    shown.remove(u'\r');
    m_logBox->moveCursor(QTextCursor::End);
    m_logBox->insertPlainText(shown);
    m_logBox->verticalScrollBar()->setValue(m_logBox->verticalScrollBar()->maximum());
}

} // namespace importer
