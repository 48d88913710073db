/*
 * A fixed-size query window over the verdict log, whose session box is filled at construction. The
 * query button builds an AuditFilter from the session text, the change-kind text and the keyword.
 * It runs the resulting statement into the shared ResultList of the data environment and binds
 * that list's rows to the grid under six headed columns. A double-click opens the candidate viewer
 * on the list's current row. No button is auto-default, so Enter in the keyword box presses none
 * of them.
 */
#include "verification/ui/frmQryAuditing.h"

#include "core/environment/DataEnvironment.h"
#include "core/environment/ui/GridBinding.h"
#include "core/shell/MessageBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/Startup.h"
#include "ui_frmQryAuditing.h"
#include "verification/ResultList.h"
#include "verification/ResultQueries.h"
#include "verification/ui/FrmfiguresCogn2.h"
#include "verification/ui/SharedControls.h"

#include <QHeaderView>

namespace verification {

using core::MessageBox;

frmQryAuditing::frmQryAuditing(core::AppContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::frmQryAuditing>())
{
    ui->setupUi(this);
    setObjectName(core::WindowName::Audit);
    setFixedSize(size());
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    ui->Combo1->addItems(changeKindItems());
    // Index -1 and an empty edit text leave no change kind chosen, so a query made right away
    // passes an empty text to changeKindOf.
    ui->Combo1->setCurrentIndex(-1);
    ui->Combo1->setEditText(QString());

    connect(ui->btnQuery, &QPushButton::clicked, this, &frmQryAuditing::btnQuery_Click);
    connect(ui->btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->DataGrid1, &QAbstractItemView::doubleClicked, this, &frmQryAuditing::DataGrid1_DblClick);
    Form_Load();
}

frmQryAuditing::~frmQryAuditing() = default;

void frmQryAuditing::Form_Load()
{
    fillSessionBox(ui->DataCombo1, *m_context.database, this);
}

void frmQryAuditing::btnQuery_Click()
{
    AuditFilter filter;
    filter.session = ui->DataCombo1->currentText();
    filter.kind = changeKindOf(ui->Combo1->currentText());
    filter.keyword = ui->txtKey->text();

    core::env::DataEnvironment& environment = *m_context.dataEnvironment;
    QString error;
    // The outcome and error text are only held here; the failure box comes after the grid is
    // bound, so the grid is up to date before the box appears.
    const bool ran = runResultCommand(environment, auditStatement(filter), &error);
    // Shown from the first query on, also when it failed (an empty list).
    core::env::GridBinding::bind(ui->DataGrid1, ResultList::of(environment).rows(),
                                 {{QStringLiteral("stu_no"), QStringLiteral("考号")},
                                  {QStringLiteral("stu_name"), QStringLiteral("姓名")},
                                  {QStringLiteral("上次结果"), QStringLiteral("上次审核结果")},
                                  {QStringLiteral("user_name"), QStringLiteral("审核人")},
                                  {QStringLiteral("sta_modi_time"), QStringLiteral("审核时间")},
                                  {QStringLiteral("结果"), QStringLiteral("当前审核结果")}});
    // The last column, the current verdict, takes whatever width the other columns leave.
    ui->DataGrid1->horizontalHeader()->setStretchLastSection(true);
    if (!ran)
        MessageBox::critical(this, MessageBox::productTitle(), error);
}

void frmQryAuditing::DataGrid1_DblClick()
{
    const ResultList& list = ResultList::of(*m_context.dataEnvironment);
    // Covers both a list that was never queried, which is not open, and a query that matched no
    // rows.
    if (list.rows().isOpen() && list.hasRows())
        FrmfiguresCogn2::showCurrent(m_context);
}

} // namespace verification
