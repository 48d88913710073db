/*
 * Builds the printed result and statistics lists as Report values and splits a report into pages
 * by fixed twip heights. paginate lays detail lines page after page and places the report footer
 * where room remains. resultListReport copies a recordset's fields column by column, and
 * statisticsReport takes a finished TextTable. readExamSiteHeading supplies the site heading that
 * both reports share.
 */
#include "verification/PrintedReports.h"

#include "core/environment/Connection.h"
#include "core/environment/Recordset.h"

#include <algorithm>

namespace verification {

QString Report::pageFooter(int page, int pageCount) const
{
    return QStringLiteral("第%1页").arg(page) + pageSeparator + QStringLiteral("共%1页").arg(pageCount);
}

QList<ReportPage> paginate(int rowCount, bool hasReportFooter, const ReportGeometry& geometry)
{
    QList<ReportPage> pages;
    const int body = geometry.bodyHeight();
    int row = 0;
    // With no footer to place, the footer counts as placed, so the loop ends after the page
    // holding the last row.
    bool footerPlaced = !hasReportFooter;
    while (pages.isEmpty() || row < rowCount || !footerPlaced) {
        ReportPage page;
        page.reportHeader = pages.isEmpty();
        page.firstRow = row;
        // With the default geometry the first page has 14120 - 450 - 1800 = 11870 twips: 32 lines
        // of 360 with 350 left. Later pages have 13670 twips: 37 lines with 350 left.
        int room = body - geometry.pageHeader - (page.reportHeader ? geometry.reportHeader : 0);
        // A page holds at least one line, whatever the geometry.
        const int fits = std::max(1, room / std::max(1, geometry.detail));
        page.rowCount = std::min(fits, rowCount - row);
        row += page.rowCount;
        room -= page.rowCount * geometry.detail;
        // The footer needs 450 twips. So exactly 32 rows with a footer fill the first page with
        // only 350 left, and a further page with no lines carries the footer. A page with no lines
        // takes the footer whatever its room.
        if (row == rowCount && !footerPlaced && (room >= geometry.reportFooter || page.rowCount == 0)) {
            page.reportFooter = true;
            footerPlaced = true;
        }
        pages.append(page);
    }
    return pages;
}

std::optional<ExamSiteHeading> readExamSiteHeading(core::env::Connection& connection, QString* error)
{
    const auto rows =
        connection.query(QStringLiteral("SELECT examunit_no, examunit_name FROM unit ORDER BY rowid LIMIT 1"));
    if (!rows) {
        if (error)
            *error = connection.lastError();
        return std::nullopt;
    }
    ExamSiteHeading site;
    // An empty unit table is still a success: the heading comes back with empty code and name.
    if (!rows->isEmpty()) {
        site.code = rows->values.first().value(0).toString();
        site.name = rows->values.first().value(1).toString();
    }
    return site;
}

Report resultListReport(const core::env::Recordset& rows, const ExamSiteHeading& site)
{
    Report report;
    report.caption = QStringLiteral("考生身份认证结果查询");
    report.title = QStringLiteral("考生身份认证结果查询单");
    report.siteCode = site.code;
    report.siteName = site.name;
    report.columns = {{QStringLiteral("考号"), 2500},
                      {QStringLiteral("姓名"), 2000},
                      {QStringLiteral("性别"), 900},
                      {QStringLiteral("场次"), 2300},
                      {QStringLiteral("结果"), 1600}};
    const QStringList fields = {QStringLiteral("stu_no"), QStringLiteral("stu_name"), QStringLiteral("stu_sex"),
                                QStringLiteral("cls_no"), QStringLiteral("结果")};
    QList<int> indexes;
    for (const QString& field : fields)
        indexes.append(rows.fieldIndex(field));
    for (int row = 0; row < rows.recordCount(); ++row) {
        QStringList line;
        for (const int index : indexes)
            line.append(index >= 0 ? rows.valueAt(row, index).toString() : QString());
        report.rows.append(line);
    }
    report.total = QStringLiteral("总人数：") + QString::number(report.rows.size());
    return report;
}

Report statisticsReport(const TextTable& byResult, const ExamSiteHeading& site)
{
    Report report;
    report.caption = QStringLiteral("考生身份认证结果统计单");
    report.title = QStringLiteral("考生身份认证结果统计单");
    report.siteCode = site.code;
    report.siteName = site.name;
    report.pageSeparator = QStringLiteral("\u3000");
    report.columns = {{QStringLiteral("场次"), 2600},
                      {QStringLiteral("正常"), 1500},
                      {QStringLiteral("未摄像"), 1500},
                      {QStringLiteral("替考"), 1500},
                      {QStringLiteral("疑似"), 1500}};
    // The rows are taken as they stand, the totals row included; only the five headings here label
    // them.
    report.rows = byResult.rows;
    return report;
}

} // namespace verification
