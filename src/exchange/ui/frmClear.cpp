/*
 * The cleanup window lists SessionCleanup's sessions as check-box items and lets Check1 tick or
 * clear them all. On cmdBegin it gathers the ticked codes, asks once, claims a BusyDialog and runs
 * the cleanup inside the click handler itself. Afterwards it reloads the list, then shows in turn
 * the refused sessions, the files left, and either the error or the finish message.
 */
#include "exchange/ui/frmClear.h"
#include "ui_frmClear.h"

#include "core/shell/MessageBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/BusyDialog.h"
#include "core/shell/ui/SharedDialogs.h"
#include "core/shell/ui/Startup.h"
#include "exchange/SessionCleanup.h"

namespace exchange {

using core::MessageBox;

frmClear::frmClear(core::AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::frmClear>())
{
    ui->setupUi(this);
    connect(ui->Check1, &QCheckBox::clicked, this, &frmClear::Check1_Click);
    connect(ui->cmdBegin, &QPushButton::clicked, this, &frmClear::cmdBegin_Click);
    connect(ui->cmdClose, &QPushButton::clicked, this, &QWidget::close);
    // From the keyboard: the window opens on the list (arrows move, Space
    // ticks), Tab reaches 全选 and the buttons, Enter or Space presses the
    // focused button, Alt+Y and Alt+C press theirs.
    ui->lstClass->setFocus();
    Form_Load();
}

frmClear::~frmClear() = default;

void frmClear::Form_Load()
{
    ui->lstClass->clear();
    SessionCleanup cleanup(m_context);
    const auto sessions = cleanup.sessions();
    // A failed read shows cleanup.lastError and leaves the list empty, with cmdBegin disabled
    // below.
    if (!sessions)
        MessageBox::critical(this, MessageBox::productTitle(), cleanup.lastError());
    for (const QString& clsNo : sessions.value_or(QStringList{})) {
        auto* item = new QListWidgetItem(SessionCleanup::itemText(clsNo), ui->lstClass);
        // Ticks, not the selection, decide which sessions are cleaned.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    ui->cmdBegin->setEnabled(ui->lstClass->count() > 0);
    // The keyboard's place in the list, without ticking or selecting.
    if (ui->lstClass->count() > 0)
        ui->lstClass->setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

void frmClear::Check1_Click()
{
    // Copies Check1's state onto every item; ticking items one by one does not change Check1.
    const Qt::CheckState state = ui->Check1->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int i = 0; i < ui->lstClass->count(); ++i)
        ui->lstClass->item(i)->setCheckState(state);
}

QStringList frmClear::tickedSessions() const
{
    QStringList codes;
    for (int i = 0; i < ui->lstClass->count(); ++i) {
        const QListWidgetItem* item = ui->lstClass->item(i);
        if (item->checkState() == Qt::Checked)
            codes.append(SessionCleanup::sessionOfItem(item->text()));
    }
    return codes;
}

void frmClear::cmdBegin_Click()
{
    const QStringList sessions = tickedSessions();
    // Nothing ticked ends the click silently, before any question.
    if (sessions.isEmpty())
        return;
    const QString title = MessageBox::productTitle();
    if (MessageBox::show(this, title, SessionCleanup::confirmText(), MessageBox::Icon::Information,
                         MessageBox::Yes | MessageBox::No)
        != MessageBox::Yes)
        return;

    core::BusyDialog busy(new core::FrmProgressBar, windowTitle());
    // An unclaimed BusyDialog means nothing is cleaned; the operator gets only the refusal text.
    if (!busy.claimed()) {
        MessageBox::information(this, title, core::BusyRun::refusalText());
        return;
    }
    const CleanupOutcome outcome = SessionCleanup(m_context).clean(sessions);
    // Reloaded before the outcome boxes, so cleaned sessions are already gone from the list while
    // they show.
    Form_Load();
    busy.finish();

    // One warning per refused session: two refused codes give two boxes.
    for (const QString& clsNo : outcome.refused)
        MessageBox::warning(this, title, SessionCleanup::refusedText(clsNo));
    if (!outcome.filesLeft.isEmpty())
        MessageBox::warning(this, title, SessionCleanup::filesLeftText(outcome.filesLeft));
    // An error replaces the finished message; the warnings above still come first.
    if (!outcome.error.isEmpty())
        MessageBox::critical(this, title, outcome.error);
    else
        MessageBox::show(this, title, SessionCleanup::finishedText(), MessageBox::Icon::None);
}

} // namespace exchange
