#include "verification/ui/ReportOutput.h"

#include "platform/files/SaveFile.h"

#include <QAction>
#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>

#include <algorithm>

namespace verification {

namespace {

QFont reportFont(double points, bool bold = false)
{
    QFont font;
    // AR PL UMing first: a Song face whose character map gives every glyph
    // one character, so the PDF's text layer reads back as drawn. The Noto
    // CJK faces share the glyphs of 生, 女… with the Kangxi radicals and lose
    // the digits after a letter ("K11" reads "K") in the text layer.
    font.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("SimSun"), QStringLiteral("宋体"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QPageLayout a4Layout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// Twips to device units.
class Scale {
public:
    explicit Scale(const QPaintDevice& device)
        : m_x(device.logicalDpiX() / 1440.0)
        , m_y(device.logicalDpiY() / 1440.0)
    {
    }
    QRectF rect(double left, double top, double width, double height) const
    {
        return QRectF(left * m_x, top * m_y, width * m_x, height * m_y);
    }

private:
    double m_x;
    double m_y;
};

void drawCell(QPainter& painter, const QRectF& cell, const QString& text, Qt::Alignment alignment = Qt::AlignLeft)
{
    // Too long a text is cut at the cell's edge rather than run into the next.
    const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, int(cell.width()));
    painter.drawText(cell, int(alignment | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

// Opens the preview wide enough for its whole toolbar (the print button
// included, not behind the "»") and tall enough for a readable page, within
// the screen, with the page fitted to the width.
void fitPreview(QPrintPreviewDialog& preview)
{
    // Room for the window frame the window manager adds.
    const QSize frame(16, 40);
    const QScreen* screen = preview.screen();
    const QSize available = screen ? screen->availableGeometry().size() - frame : QSize(1024, 768) - frame;
    // The toolbar spans the window.
    const auto* bar = preview.findChild<QToolBar*>();
    const QSize wanted(std::max(bar ? bar->sizeHint().width() : 0, 900), 700);
    preview.resize(wanted.boundedTo(available));
    // Through the dialog's own action, so that its toolbar shows the fit.
    if (auto* fitWidth = preview.findChild<QAction*>(QStringLiteral("fitWidthAction")))
        fitWidth->trigger();
    if (screen)
        preview.move(screen->availableGeometry().center() - QPoint(preview.width(), preview.height()) / 2);
}

} // namespace

bool renderReport(QPagedPaintDevice& device, const Report& report, const ReportGeometry& g)
{
    device.setPageLayout(a4Layout());
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const Scale scale(device);
    const int width = g.pageWidth - 2 * g.marginLeft;
    const QList<ReportPage> pages = paginate(int(report.rows.size()), !report.total.isEmpty(), g);

    const auto drawLine = [&](int top, int height, const QStringList& cells) {
        int left = g.marginLeft;
        for (int column = 0; column < report.columns.size(); ++column) {
            const int cellWidth = report.columns[column].width;
            drawCell(painter, scale.rect(left + 60, top, cellWidth - 120, height), cells.value(column));
            left += cellWidth;
        }
    };

    for (int index = 0; index < pages.size(); ++index) {
        const ReportPage& page = pages[index];
        if (index > 0 && !device.newPage())
            return false;
        int top = g.marginTop;
        if (page.reportHeader) {
            painter.setFont(reportFont(16, true));
            drawCell(painter, scale.rect(g.marginLeft, top, width, 700), report.title, Qt::AlignHCenter);
            painter.setFont(reportFont(10.5));
            drawCell(painter, scale.rect(g.marginLeft, top + 900, width / 2, 400),
                     QStringLiteral("考点编号：") + report.siteCode);
            drawCell(painter, scale.rect(g.marginLeft + width / 2, top + 900, width / 2, 400),
                     QStringLiteral("考点名称：") + report.siteName);
            top += g.reportHeader;
        }

        painter.setFont(reportFont(10.5, true));
        QStringList heads;
        for (const ReportColumn& column : report.columns)
            heads.append(column.heading);
        drawLine(top, g.pageHeader, heads);
        painter.drawLine(scale.rect(g.marginLeft, top + g.pageHeader - 30, width, 0).topLeft(),
                         scale.rect(g.marginLeft, top + g.pageHeader - 30, width, 0).topRight());
        top += g.pageHeader;

        painter.setFont(reportFont(10.5));
        for (int row = page.firstRow; row < page.firstRow + page.rowCount; ++row) {
            drawLine(top, g.detail, report.rows[row]);
            top += g.detail;
        }
        if (page.reportFooter)
            drawCell(painter, scale.rect(g.marginLeft, top, width, g.reportFooter), report.total);

        drawCell(painter, scale.rect(g.marginLeft, g.pageHeight - g.marginBottom - g.pageFooter, width, g.pageFooter),
                 report.pageFooter(index + 1, int(pages.size())), Qt::AlignHCenter);
    }
    return painter.end();
}

bool PreviewReportOutput::output(const Report& report, QWidget* parent, QString* error)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(a4Layout());
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(report.caption);
    fitPreview(preview);
    bool drawn = true;
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter* target) { drawn = renderReport(*target, report) && drawn; });
    preview.exec();
    if (!drawn && error)
        *error = QStringLiteral("报表无法输出。");
    return drawn;
}

PdfReportOutput::PdfReportOutput(QString path)
    : m_path(std::move(path))
{
}

bool PdfReportOutput::output(const Report& report, QWidget*, QString* error)
{
    platform::files::SaveFile saved(QFile::encodeName(m_path).toStdString());
    std::string reason;
    QFile file;
    if (!saved.open(&reason) || !file.open(saved.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        if (error)
            *error = reason.empty() ? file.errorString() : QString::fromStdString(reason);
        return false;
    }
    bool drawn = false;
    {
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setTitle(report.title);
        drawn = renderReport(writer, report);
    }
    const bool flushed = file.flush();
    file.close();
    if (!drawn) {
        if (error)
            *error = QStringLiteral("报表无法输出。");
        return false;
    }
    if (!flushed) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!saved.commit(&reason)) {
        if (error)
            *error = QString::fromStdString(reason);
        return false;
    }
    return true;
}

} // namespace verification
