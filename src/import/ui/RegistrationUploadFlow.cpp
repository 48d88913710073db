/*
 * Runs the registration upload as one guarded sequence: it claims the busy run, asks for the
 * address, tests the server, uploads and shows how the run ended.
 */
#include "import/ui/RegistrationUploadFlow.h"

#include "core/busy/BusyRun.h"
#include "core/reporting/XmlTransport.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ui/ReportDialogs.h"
#include "core/shell/ui/RunControls.h"
#include "core/shell/ui/Startup.h"
#include "import/RegistrationUpload.h"

namespace importer {

using core::ReportRunEnd;

void runRegistrationUpload(core::AppContext& context, QWidget* window)
{
    core::BusyRun busy(QStringLiteral("报名数据上报"));
    // When the busy run is not claimed, nothing is asked or sent.
    if (!busy.claimed())
        return;
    const QString base =
        core::InputBox::get(window, QString(), QStringLiteral("请输入数据上传地址"), context.settings.serverAddress());
    const std::chrono::milliseconds timeout = core::transportTimeout(context.settings);
    // A failed server test stops here, so no upload runs and no closing box is shown.
    if (!core::ReportDialogs::testServer(window, base, timeout, false))
        return;
    core::ReportDialogs dialogs(window);
    // Without a database the run ends as failed with an empty message, and the closing box still
    // shows.
    const ReportRunEnd end = context.database
        ? uploadRegistrations(*context.database, context.tree, base, timeout, dialogs)
        : ReportRunEnd::failed(QString());
    core::ReportDialogs::showEnd(window, end);
}

} // namespace importer
