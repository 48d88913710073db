#include "import/RegistrationUpload.h"

#include "core/db/Database.h"
#include "core/paths/ProgramTree.h"
#include "core/reporting/RegistrationRecord.h"

namespace importer {

using core::ReportRunEnd;

core::ReportRunEnd uploadRegistrations(core::db::Database& db, const core::ProgramTree& tree, const QString& base,
                                       std::chrono::milliseconds timeout, core::ReportRunView& view)
{
    QString error;
    const std::optional<core::ReportSiteValues> site = core::readReportSiteValues(db, &error);
    if (!site)
        return ReportRunEnd::failed(error);
    const std::optional<core::db::Rows> rows = db.query(QStringLiteral("SELECT * FROM student ORDER BY stu_no"));
    if (!rows)
        return ReportRunEnd::failed(db.lastError());
    if (rows->isEmpty())
        return ReportRunEnd::nothing(QStringLiteral("未找到可上报的数据"));

    core::ReportPoster poster(base, timeout);
    view.showProgress(QStringLiteral("正在上报考生报名数据"), int(rows->size()));
    const auto fail = [&](const QString& reason) {
        view.closeProgress();
        return ReportRunEnd::failed(reason);
    };
    for (qsizetype row = 0; row < rows->size(); ++row) {
        core::XMLupBMData record = core::registrationRecordOf(*rows, row, *site);
        view.setPrompt(QStringLiteral("正在上报考生报名数据......") + record.stu_no);

        const std::optional<QString> photo =
            core::photoFileText(tree.registrationPhoto(record.stu_picdir, record.stu_pic), &error);
        if (!photo)
            return fail(error);
        record.ImageData1 = *photo;

        QString refusal;
        switch (core::SendRegistrationRecord(poster, db, record, &refusal, &error)) {
        case core::RegistrationOutcome::Accepted:
            break;
        case core::RegistrationOutcome::Refused:
            view.messageFailed(core::registrationRefusedText(record.stu_name, refusal));
            break;
        case core::RegistrationOutcome::Failed:
            return fail(error);
        }
        view.step();
    }
    view.closeProgress();
    return poster.end();
}

} // namespace importer
