/*
 * Shows one candidate's verdict history in a fixed-size dialog whose grid is bound to the shared
 * rsComrdjl recordset. showHistory opens that recordset for a candidate number, then opens the
 * dialog modally through the window registry. done closes the recordset whenever the dialog ends,
 * so the next showHistory starts from a closed recordset.
 */
#include "verification/ui/Frmrecord.h"

#include "core/environment/DataEnvironment.h"
#include "core/environment/ui/GridBinding.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/Startup.h"
#include "ui_Frmrecord.h"
#include "verification/VerdictStore.h"

namespace verification {

Frmrecord::Frmrecord(core::AppContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::Frmrecord>())
{
    ui->setupUi(this);
    setObjectName(core::WindowName::VerdictHistory);
    // The designed size becomes the fixed size.
    setFixedSize(size());
    core::env::GridBinding::bind(ui->DataGrid1, context.dataEnvironment->rsComrdjl(),
                                 {{QStringLiteral("stu_no"), QStringLiteral("考号")},
                                  {QStringLiteral("上次结果"), QStringLiteral("上次审核结果")},
                                  {QStringLiteral("users_no"), QStringLiteral("审核人")},
                                  {QStringLiteral("sta_modi_time"), QStringLiteral("审核时间")},
                                  {QStringLiteral("结果"), QStringLiteral("当前审核结果")}});
    // Column 3 holds the modification time and is widened to 150 to show it in full.
    ui->DataGrid1->setColumnWidth(3, 150);
    connect(ui->Command1, &QPushButton::clicked, this, &QDialog::reject);
}

Frmrecord::~Frmrecord() = default;

bool Frmrecord::showHistory(core::AppContext& context, const QString& stuNo, QString* error)
{
    // If the history cannot be opened, no dialog appears and the reason goes back to the caller.
    if (!openVerdictHistory(*context.dataEnvironment, stuNo, error))
        return false;
    context.windows.open(core::WindowName::VerdictHistory, true);
    return true;
}

void Frmrecord::done(int result)
{
    // Every way out (the button, Esc, the title bar) ends here.
    m_context.dataEnvironment->rsComrdjl().close();
    QDialog::done(result);
}

} // namespace verification
