#pragma once

#include "verification/Statistics.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace core::env {
class Connection;
class Recordset;
} // namespace core::env

namespace verification {

// A printed list: a report header with the title and the exam site, a page
// header with the column heads, one detail line per row, a page footer with
// the page number and count, and an optional report footer after the last
// line. Lengths are in twips (1440 to the inch).
struct ReportColumn {
    QString heading;
    int width = 0;
};

struct Report {
    QString caption; // the preview window's caption
    QString title;
    QString siteCode;
    QString siteName;
    QList<ReportColumn> columns;
    QList<QStringList> rows;
    QString total; // the report footer; empty: none
    // Between "第N页" and "共M页".
    QString pageSeparator = QStringLiteral(" ");

    QString pageFooter(int page, int pageCount) const;
};

// The fixed geometry of the printed lists, A4 portrait, in twips. Lines per
// page follow from it alone, never from the fonts.
struct ReportGeometry {
    int pageWidth = 11906;
    int pageHeight = 16838;
    int marginLeft = 1134;
    int marginTop = 1134;
    int marginBottom = 1134;
    int reportHeader = 1800;
    int pageHeader = 450;
    int detail = 360;
    int pageFooter = 450;
    int reportFooter = 450;

    // The height between the top margin and the page footer.
    int bodyHeight() const { return pageHeight - marginTop - marginBottom - pageFooter; }
};

// One printed page: the detail lines it carries and the sections on it.
struct ReportPage {
    int firstRow = 0;
    int rowCount = 0;
    bool reportHeader = false; // the first page
    bool reportFooter = false; // the page after whose last line the footer stands

    bool operator==(const ReportPage&) const = default;
};

// The pages of a report of rowCount lines; an empty report still prints one
// page with its headers (and its footer).
QList<ReportPage> paginate(int rowCount, bool hasReportFooter, const ReportGeometry& geometry = {});

// The exam site's code and name from the exam-site record (the first row of
// unit); empty texts when there is no record. nullopt with the database's
// description when it cannot be read.
struct ExamSiteHeading {
    QString code;
    QString name;
};
std::optional<ExamSiteHeading> readExamSiteHeading(core::env::Connection& connection, QString* error);

// "考生身份认证结果查询单": the rows of the result list in their order, with
// "总人数：" and their number at the end.
Report resultListReport(const core::env::Recordset& rows, const ExamSiteHeading& site);

// "考生身份认证结果统计单": the table by result, its totals row last.
Report statisticsReport(const TextTable& byResult, const ExamSiteHeading& site);

} // namespace verification
