#include "import/RegistrationUpload.h"

#include "core/db/Database.h"
#include "core/paths/ProgramTree.h"
#include "core/reporting/RegistrationRecord.h"

namespace importer {

using core::ReportRunEnd;

// Uploads each candidate's registration record through core::runReport, which walks the student
// rows in exam-number order and calls the lambda once per row.
core::ReportRunEnd uploadRegistrations(core::db::Database& db, const core::ProgramTree& tree, const QString& base,
                                       std::chrono::milliseconds timeout, core::ReportRunView& view)
{
    QString error;
    // The site values come first, because every record is built from them; without them the run
    // fails before the student table is queried.
    const std::optional<core::ReportSiteValues> site = core::readReportSiteValues(db, &error);
    if (!site)
        return ReportRunEnd::failed(error);
    const std::optional<core::db::Rows> rows = db.query(QStringLiteral("SELECT * FROM student ORDER BY stu_no"));
    core::ReportPoster poster(base, timeout);
    const core::ReportRunTexts texts{QStringLiteral("未找到可上报的数据"), QStringLiteral("正在上报考生报名数据")};
    // Returning false from this lambda ends the run with *error; returning true moves on to the
    // next row.
    return core::runReport(view, poster, db, rows, texts, [&](qsizetype row, QString* error) {
        core::XMLupBMData record = core::registrationRecordOf(*rows, row, *site);
        view.setPrompt(QStringLiteral("正在上报考生报名数据......") + record.stu_no);

        // A photo that cannot be read ends the run with the reason in *error.
        const std::optional<QString> photo =
            core::photoFileText(tree.registrationPhoto(record.stu_picdir, record.stu_pic), error);
        if (!photo)
            return false;
        record.ImageData1 = *photo;

        QString refusal;
        switch (core::SendRegistrationRecord(poster, db, record, &refusal, error)) {
        case core::RegistrationOutcome::Accepted:
            break;
        // A refused record gets its box and the run goes on to the next candidate.
        case core::RegistrationOutcome::Refused:
            view.messageFailed(core::registrationRefusedText(record.stu_name, refusal));
            break;
        case core::RegistrationOutcome::Failed:
            return false;
        }
        return true;
    });
}

} // namespace importer
