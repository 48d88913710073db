/*
 * Runs the frame shared by every reporting run. A failed or empty query ends the run before any
 * window opens; otherwise the rows are reported in order, with one progress step each.
 */
#include "core/reporting/ReportRun.h"

#include "core/db/Database.h"

namespace core {

ReportRunEnd runReport(ReportRunView& view, ReportPoster& poster, const db::Database& db,
                       const std::optional<db::Rows>& rows, const ReportRunTexts& texts, const ReportRow& reportRow)
{
    if (!rows)
        return ReportRunEnd::failed(db.lastError());
    if (rows->isEmpty())
        return ReportRunEnd::nothing(texts.nothing);

    view.showProgress(texts.caption, int(rows->size()));
    for (qsizetype row = 0; row < rows->size(); ++row) {
        QString error;
        if (!reportRow(row, &error)) {
            view.closeProgress();
            return ReportRunEnd::failed(error);
        }
        view.step();
    }
    view.closeProgress();
    // Reached only when every row succeeded; a post that found no server still makes the end
    // Failed.
    return poster.end();
}

} // namespace core
