/*
 * Shows a reporting run on screen. showProgress creates a progress window held by m_progress, step
 * advances its bar by one, and closeProgress destroys it. Failure messages are shown over the
 * window given at construction. The static showEnd and testServer serve callers that have no
 * instance.
 */
#include "core/shell/ui/ReportDialogs.h"

#include "core/reporting/ReportMessages.h"
#include "core/reporting/XmlTransport.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ui/RunControls.h"
#include "core/shell/ui/SharedDialogs.h"

#include <QLabel>
#include <QProgressBar>

namespace core {

namespace {
const QString ServerTestTitle = QStringLiteral("服务器测试");
}

ReportDialogs::ReportDialogs(QWidget* window)
    : m_window(window)
{
}

ReportDialogs::~ReportDialogs() = default;

void ReportDialogs::showProgress(const QString& caption, int steps)
{
    // Calling this while a window is already up destroys the old window when the pointer is
    // replaced.
    m_progress = std::make_unique<FrmProgressBar1>();
    showApplicationModal(m_progress.get());
    // Lets the window appear before its caption and range are set, and again before returning, so
    // the run's first step starts on a painted window.
    processPendingEvents();
    m_progress->SetProgressCaption(caption);
    m_progress->ProgressBar1()->setMaximum(steps);
    m_progress->ProgressBar1()->setValue(0);
    processPendingEvents();
}

void ReportDialogs::setPrompt(const QString& prompt)
{
    processPendingEvents();
    // Before showProgress, or after closeProgress, the prompt is dropped.
    if (m_progress)
        m_progress->lblPrompt()->setText(prompt);
}

void ReportDialogs::step()
{
    if (m_progress)
        m_progress->ProgressBar1()->setValue(m_progress->ProgressBar1()->value() + 1);
}

void ReportDialogs::closeProgress()
{
    m_progress.reset();
}

void ReportDialogs::messageFailed(const QString& text)
{
    MessageBox::critical(m_window, ReportRunTitle, text);
}

void ReportDialogs::showEnd(QWidget* window, const ReportRunEnd& end)
{
    if (end.kind == ReportRunEnd::Kind::Failed)
        MessageBox::critical(window, ReportRunTitle, end.message());
    else
        MessageBox::information(window, ReportRunTitle, end.message());
}

bool ReportDialogs::testServer(QWidget* window, const QString& base, std::chrono::milliseconds timeout,
                               bool announceSuccess)
{
    // An empty address is rejected before any request is sent.
    if (base.isEmpty()) {
        MessageBox::critical(window, ServerTestTitle, QStringLiteral("请输入服务器地址"));
        return false;
    }
    // serverTestPassed alone judges the reply, which is read only once the timeout ends the wait.
    const QString reply = SendXmlRequest(XMLTestConnect::url(base), XMLTestConnect().text(), timeout);
    if (!serverTestPassed(reply)) {
        MessageBox::critical(window, ServerTestTitle, QStringLiteral("服务器连接失败，请确定网络正常，然后再试！"));
        return false;
    }
    if (announceSuccess)
        MessageBox::information(window, ServerTestTitle, QStringLiteral("服务器连接成功，可以进行数据上报！"));
    return true;
}

} // namespace core
