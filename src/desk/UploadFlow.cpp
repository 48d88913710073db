/*
 * Turns AutomaticUpload's outcomes into the desk's switch, timer and message boxes. prepare makes
 * the upload ready and turns it on when its box is ticked. switchOn runs the switch-on test and
 * starts or stops the timer. tick shows the counts and then steps the upload. showLog tells the
 * log.
 */
#include "desk/UploadFlow.h"

namespace desk {

UploadFlow::UploadFlow(AutomaticUpload& upload, UploadView& view)
    : m_upload(upload)
    , m_view(view)
{
}

void UploadFlow::prepare()
{
    QString error;
    if (!m_upload.prepare(&error))
        m_view.tell(error, BoxIcon::Critical);
    // Passes false, so at load a missing registration is not told; only a failed test is.
    if (m_view.uploadTicked())
        switchOn(false);
}

void UploadFlow::switchOn(bool sayWhy)
{
    QString error;
    switch (m_upload.switchOnTest(&error)) {
    case AutomaticUpload::SwitchOn::Allowed:
        m_view.startUploadTimer();
        break;
    case AutomaticUpload::SwitchOn::RegistrationPending:
        m_view.stopUpload();
        if (sayWhy)
            m_view.tell(QStringLiteral("考生报名数据尚未上传到服务器，请上传数据后再使用此功能"), BoxIcon::Information);
        break;
    case AutomaticUpload::SwitchOn::Failed:
        m_view.stopUpload();
        m_view.tell(error, BoxIcon::Critical);
        break;
    }
}

void UploadFlow::tick()
{
    // The counts shown are the ones from before this step, so the step's own changes appear at the
    // next tick.
    m_view.showUploadCounts(m_upload.countsText());
    QString error;
    switch (m_upload.tick(&error)) {
    case AutomaticUpload::TickResult::Going:
        break;
    // Switched off before the box: its event loop must not run more ticks.
    case AutomaticUpload::TickResult::ConnectionLost:
        m_view.stopUpload();
        m_view.tell(QStringLiteral("服务器链接错误，无法自动上报！"), BoxIcon::None);
        break;
    case AutomaticUpload::TickResult::Failed:
        m_view.stopUpload();
        m_view.tell(error, BoxIcon::Critical);
        break;
    }
}

void UploadFlow::showLog()
{
    if (!m_upload.log().isEmpty())
        m_view.tell(m_upload.log(), BoxIcon::None);
}

} // namespace desk
