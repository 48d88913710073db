/*
 * The compaction window checks that the database exists, then holds a BusyDialog showing a
 * Frmstart wait window while DatabaseCompaction runs. It then reports the outcome, and a reopen
 * error gets its own box after that.
 */
#include "exchange/ui/frmPack.h"
#include "ui_frmPack.h"

#include "core/shell/MessageBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/BusyDialog.h"
#include "core/shell/ui/SharedDialogs.h"
#include "core/shell/ui/Startup.h"
#include "exchange/DatabaseCompaction.h"

namespace exchange {

using core::MessageBox;

frmPack::frmPack(core::AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::frmPack>())
{
    ui->setupUi(this);
    connect(ui->cmdBegin, &QPushButton::clicked, this, &frmPack::cmdBegin_Click);
    connect(ui->cmdClose, &QPushButton::clicked, this, &QWidget::close);
    // From the keyboard: the window opens on 开始, Tab reaches 关闭, and
    // Enter or Space presses the button that has the focus.
    ui->cmdBegin->setFocus();
}

frmPack::~frmPack() = default;

void frmPack::cmdBegin_Click()
{
    const QString title = MessageBox::productTitle();
    DatabaseCompaction compaction(m_context);
    if (!compaction.databaseExists()) {
        // A missing database stops here, before any busy dialog is claimed.
        MessageBox::critical(this, title, DatabaseCompaction::missingText());
        return;
    }

    auto* wait = new core::Frmstart;
    wait->setText(DatabaseCompaction::waitText());
    core::BusyDialog busy(wait, windowTitle());
    if (!busy.claimed()) {
        // An unclaimed BusyDialog means no compaction; only the refusal text shows.
        MessageBox::information(this, title, core::BusyRun::refusalText());
        return;
    }
    const DatabaseCompaction::Outcome outcome = compaction.run();
    busy.finish();

    MessageBox::information(
        this, title, outcome.ok ? DatabaseCompaction::successText() : DatabaseCompaction::failureText(outcome.error));
    // Checked apart from ok, so one run can show both boxes.
    if (!outcome.reopenError.isEmpty())
        MessageBox::critical(this, title, outcome.reopenError);
}

} // namespace exchange
