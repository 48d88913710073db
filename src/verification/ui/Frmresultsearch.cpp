/*
 * Runs the result search dialog over the shared ResultList, whose recordset is bound to the grid
 * once in the constructor. On first show it lists results using only the preset status taken from
 * the "qureyType" argument. After that, each click on Command1 runs a new search with session,
 * status, keyword and similarity bounds. Every run re-fits the columns and sets whether printing
 * is allowed. The list's moved signal keeps the position label and print button in step with the
 * rows. A double-click opens the candidate viewer on the current row, and printing reads the site
 * heading before passing the report to the replaceable output.
 */
#include "verification/ui/Frmresultsearch.h"

#include "core/environment/DataEnvironment.h"
#include "core/environment/ui/GridBinding.h"
#include "core/shell/MessageBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/Startup.h"
#include "ui_Frmresultsearch.h"
#include "verification/PrintedReports.h"
#include "verification/ResultList.h"
#include "verification/ResultQueries.h"
#include "verification/ui/FrmfiguresCogn2.h"
#include "verification/ui/ReportOutput.h"
#include "verification/ui/SharedControls.h"

#include <QHeaderView>

namespace verification {

using core::MessageBox;

namespace {

// Spelled exactly as openers pass the key, because setWindowArguments looks it up by this text.
const QString kQueryType = QStringLiteral("qureyType");

// Column order is the grid's order; column 0, the exam number, is the one fitColumns sizes to its
// contents.
QList<core::env::GridColumn> resultColumns()
{
    return {{QStringLiteral("stu_no"), QStringLiteral("考号")},
            {QStringLiteral("stu_name"), QStringLiteral("姓名")},
            {QStringLiteral("stu_sex"), QStringLiteral("性别")},
            {QStringLiteral("cls_no"), QStringLiteral("场次")},
            {QStringLiteral("Test_Room"), QStringLiteral("考场")},
            {QStringLiteral("Exm_Subject"), QStringLiteral("科目")},
            {QStringLiteral("Similarity1"), QStringLiteral("相似度")},
            {QStringLiteral("结果"), QStringLiteral("认证结果")}};
}

} // namespace

Frmresultsearch::Frmresultsearch(core::AppContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::Frmresultsearch>())
    , m_list(ResultList::of(*context.dataEnvironment))
    , m_output(std::make_unique<PreviewReportOutput>())
{
    ui->setupUi(this);
    setObjectName(core::WindowName::ResultSearch);
    setFixedSize(size());
    // With autoDefault off, a focused button does not become the dialog's default, so Enter does
    // not press it by itself.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);

    // The status is chosen from the list only.
    ui->Combo1->addItems(resultStatusItems());
    // Lower bounds run 0, 10, … 90 and upper bounds 10, 20, … 100, ten items each; the defaults
    // below select the whole range, 0 to 100.
    for (int bound = 0; bound <= 90; bound += 10)
        ui->Combo2->addItem(QString::number(bound));
    for (int bound = 10; bound <= 100; bound += 10)
        ui->Combo3->addItem(QString::number(bound));
    ui->Combo2->setCurrentText(QStringLiteral("0"));
    ui->Combo3->setCurrentText(QStringLiteral("100"));

    // Bound before fitColumns, because the header has no sections until a model is attached.
    core::env::GridBinding::bind(ui->DataGrid1, m_list.rows(), resultColumns());
    fitColumns();

    connect(&m_list, &ResultList::moved, this, &Frmresultsearch::listMoved);
    connect(ui->Command1, &QPushButton::clicked, this, &Frmresultsearch::Command1_Click);
    connect(ui->Cmdreport, &QPushButton::clicked, this, &Frmresultsearch::Cmdreport_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->DataGrid1, &QAbstractItemView::doubleClicked, this, &Frmresultsearch::DataGrid1_DblClick);
}

Frmresultsearch::~Frmresultsearch() = default;

// If the key is absent, the previous value stays; a value that does not convert to a number
// becomes 0, the initial value.
void Frmresultsearch::setWindowArguments(const QVariantMap& arguments)
{
    // Read by the load step only: an open window keeps its list.
    if (arguments.contains(kQueryType))
        m_queryType = arguments.value(kQueryType).toInt();
}

void Frmresultsearch::setReportOutput(std::unique_ptr<ReportOutput> output)
{
    // The output held before is destroyed here.
    m_output = std::move(output);
}

void Frmresultsearch::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Loading waits for the first show so that arguments set after construction reach
    // presetStatus; m_loaded stops a later show from searching again.
    if (!m_loaded) {
        m_loaded = true;
        Form_Load();
    }
}

void Frmresultsearch::showFailure(const QString& description)
{
    MessageBox::critical(this, MessageBox::productTitle(), description);
}

void Frmresultsearch::Form_Load()
{
    // Leaves the session box with no selection and empty edit text.
    fillSessionBox(ui->DataCombo1, *m_context.database, this);

    // The preset alone, with the initial similarity range; the status box
    // stays empty.
    ResultFilter filter;
    filter.status = presetStatus(m_queryType);
    search(filter);
}

void Frmresultsearch::Command1_Click()
{
    // If either bound cannot be parsed, a warning is shown, no search runs and the current list
    // stays.
    const std::optional<int> lower = similarityBound(ui->Combo2->currentText());
    const std::optional<int> upper = similarityBound(ui->Combo3->currentText());
    if (!lower || !upper) {
        MessageBox::warning(this, MessageBox::productTitle(), SimilarityBoundText);
        return;
    }
    ResultFilter filter;
    filter.session = ui->DataCombo1->currentText();
    filter.status = resultStatusOf(ui->Combo1->currentText());
    filter.keyword = ui->txtKey->text();
    filter.lower = *lower;
    filter.upper = *upper;
    search(filter);
}

void Frmresultsearch::fitColumns()
{
    // The exam number takes the width of the longest one and the other
    // columns share the rest, so the last one (认证结果) ends at the grid's
    // edge. A re-run resets the header, so this follows every run.
    QHeaderView* header = ui->DataGrid1->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    // A header with no sections has no column 0 to size, so the stretch mode alone applies.
    if (header->count() > 0)
        header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
}

bool Frmresultsearch::search(const ResultFilter& filter)
{
    QString error;
    const bool listed = runResultCommand(*m_context.dataEnvironment, resultStatement(filter), &error);
    fitColumns();
    if (!listed) {
        // Nothing is listed, so there is nothing to print.
        listMoved();
        ui->Cmdreport->setEnabled(false);
        showFailure(error);
        return false;
    }
    // Also when nothing was found: the empty list prints too.
    ui->Cmdreport->setEnabled(true);
    return true;
}

void Frmresultsearch::listMoved()
{
    ui->Label6->setText(m_list.positionText());
    ui->Cmdreport->setEnabled(m_list.hasRows());
}

void Frmresultsearch::DataGrid1_DblClick()
{
    // A closed or empty list makes the double-click do nothing; the viewer reads the shared list's
    // current row.
    if (m_list.rows().isOpen() && m_list.hasRows())
        FrmfiguresCogn2::showCurrent(m_context);
}

void Frmresultsearch::Cmdreport_Click()
{
    QString error;
    // The heading is read each time a report is printed, and a failure stops before anything is
    // output.
    const auto site = readExamSiteHeading(m_context.dataEnvironment->Conn1(), &error);
    if (!site) {
        showFailure(error);
        return;
    }
    if (!m_output->output(resultListReport(m_list.rows(), *site), this, &error))
        showFailure(error);
}

} // namespace verification
