/*
 * Counts the candidates of the sessions matching the chosen text, either by verification result or
 * by similarity band. BuildStatistics clears the model and the stored table first, runs the chosen
 * query, and shows its headings and rows. Only a table by result is kept in m_statRs, and only
 * then is printing enabled, so a failed run or a run by similarity leaves nothing to print.
 * Printing reads the site heading and hands the kept table to the replaceable output.
 */
#include "verification/ui/Frmstat.h"

#include "core/environment/DataEnvironment.h"
#include "core/photos/Twips.h"
#include "core/shell/MessageBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/Startup.h"
#include "ui_Frmstat.h"
#include "verification/PrintedReports.h"
#include "verification/ui/ReportOutput.h"
#include "verification/ui/SharedControls.h"

#include <QHeaderView>
#include <QStandardItemModel>

namespace verification {

using core::MessageBox;

namespace {
// One width in twips for every column; it is used both as the header's default section size and
// after each run.
constexpr int kColumnTwips = 1000;
}

Frmstat::Frmstat(core::AppContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::Frmstat>())
    , m_model(new QStandardItemModel(this))
    , m_output(std::make_unique<PreviewReportOutput>())
{
    ui->setupUi(this);
    setObjectName(core::WindowName::Statistics);
    setFixedSize(size());
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    ui->DataGrid1->setModel(m_model);
    ui->DataGrid1->horizontalHeader()->setDefaultSectionSize(core::twipsToPixels(kColumnTwips));
    // Nothing to print before the first run by result.
    ui->Cmdreport->setEnabled(false);

    connect(ui->Cmdcount, &QPushButton::clicked, this, &Frmstat::Cmdcount_Click);
    connect(ui->Cmdreport, &QPushButton::clicked, this, &Frmstat::Cmdreport_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &QWidget::close);
    // The session box is filled in the constructor, before the dialog is shown.
    Form_Load();
}

Frmstat::~Frmstat() = default;

void Frmstat::setReportOutput(std::unique_ptr<ReportOutput> output)
{
    m_output = std::move(output);
}

void Frmstat::Form_Load()
{
    fillSessionBox(ui->DataCombo1, *m_context.database, this);
}

void Frmstat::Cmdcount_Click()
{
    BuildStatistics();
}

void Frmstat::BuildStatistics()
{
    // clear() removes headings as well as rows, and the reset drops the last table by result, so a
    // failing run cannot print old figures.
    m_model->clear();
    m_statRs.reset();
    const bool byResult = ui->Option1->isChecked();
    // Option1 selects counting by result; a run by similarity hides the print button.
    ui->Cmdreport->setVisible(byResult);
    ui->Cmdreport->setEnabled(false);

    core::env::Connection& connection = m_context.dataEnvironment->Conn1();
    const QString prefix = ui->DataCombo1->currentText();
    QString error;
    const std::optional<TextTable> table =
        byResult ? statisticsByResult(connection, prefix, &error) : statisticsBySimilarity(connection, prefix, &error);
    if (!table) {
        MessageBox::critical(this, MessageBox::productTitle(), error);
        return;
    }
    showTable(*table);
    if (byResult) {
        // Only tables by result are kept for printing.
        m_statRs = *table;
        ui->Cmdreport->setEnabled(true);
    }
}

void Frmstat::showTable(const TextTable& table)
{
    // Headings go first, so the model's column count is known before rows are appended.
    m_model->setHorizontalHeaderLabels(table.headings);
    for (const QStringList& row : table.rows) {
        QList<QStandardItem*> items;
        for (const QString& text : row) {
            auto* item = new QStandardItem(text);
            item->setEditable(false);
            items.append(item);
        }
        m_model->appendRow(items);
    }
    // Widths are set again on every run, because clear() removed the columns they belonged to.
    for (int column = 0; column < table.headings.size(); ++column)
        ui->DataGrid1->setColumnWidth(column, core::twipsToPixels(kColumnTwips));
}

void Frmstat::Cmdreport_Click()
{
    // Before a run by result there is no table, so nothing happens.
    if (!m_statRs)
        return;
    QString error;
    const auto site = readExamSiteHeading(m_context.dataEnvironment->Conn1(), &error);
    if (!site) {
        MessageBox::critical(this, MessageBox::productTitle(), error);
        return;
    }
    if (!m_output->output(statisticsReport(*m_statRs, *site), this, &error))
        MessageBox::critical(this, MessageBox::productTitle(), error);
}

} // namespace verification
