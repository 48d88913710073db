#pragma once

#include "verification/PrintedReports.h"

#include <QString>

class QPagedPaintDevice;
class QWidget;

namespace verification {

// Where a printed list goes. The program shows it in a print preview, from
// which the operator prints; tests write it to a PDF file.
class ReportOutput {
public:
    virtual ~ReportOutput() = default;
    // False with a description when the report could not be put out.
    virtual bool output(const Report& report, QWidget* parent, QString* error) = 0;
};

// A modal print preview captioned with the report's caption.
class PreviewReportOutput : public ReportOutput {
public:
    bool output(const Report& report, QWidget* parent, QString* error) override;
};

// A PDF file, replaced on every output.
class PdfReportOutput : public ReportOutput {
public:
    explicit PdfReportOutput(QString path);
    bool output(const Report& report, QWidget* parent, QString* error) override;

private:
    QString m_path;
};

// Draws the report on a paged device set up for A4 portrait without
// margins of its own: the report's geometry places every section.
bool renderReport(QPagedPaintDevice& device, const Report& report, const ReportGeometry& geometry = {});

} // namespace verification
