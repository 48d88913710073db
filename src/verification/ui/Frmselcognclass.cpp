/*
 * Lists the sessions open for photographing for multiple selection. Command1 collects the selected
 * sessions and opens the shared CandidateList for them. Only when that list has candidates does
 * the dialog close and open the verification screen, after msetcontrols has prepared it. If
 * reading the sessions fails or returns none, Command1 is disabled and only cancelling is left.
 */
#include "verification/ui/Frmselcognclass.h"

#include "core/shell/MessageBox.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/Startup.h"
#include "core/site/EnabledSessions.h"
#include "ui_Frmselcognclass.h"
#include "verification/CandidateList.h"
#include "verification/ui/FrmfiguresCogn.h"

namespace verification {

using core::MessageBox;

Frmselcognclass::Frmselcognclass(core::AppContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
    , ui(std::make_unique<Ui::Frmselcognclass>())
{
    ui->setupUi(this);
    setObjectName(core::WindowName::CheckSession);
    setFixedSize(size());
    connect(ui->Command1, &QPushButton::clicked, this, &Frmselcognclass::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->List1, &QListWidget::itemDoubleClicked, this, &Frmselcognclass::List1_DblClick);
    // Loaded in the constructor, so the list is filled before the dialog is shown.
    Form_Load();
}

Frmselcognclass::~Frmselcognclass() = default;

void Frmselcognclass::Form_Load()
{
    const auto sessions = core::enabledSessions(*m_context.database);
    // A failed read shows the database's error; a failed or empty read then falls through to
    // disabling Command1.
    if (!sessions)
        MessageBox::critical(this, MessageBox::productTitle(), m_context.database->lastError());
    if (!sessions || sessions->isEmpty()) {
        ui->Command1->setEnabled(false);
        return;
    }
    ui->List1->addItems(*sessions);
    // The first session is preselected, so Command1 works without a pick.
    ui->List1->setCurrentRow(0);
}

void Frmselcognclass::Command1_Click()
{
    QStringList sessions;
    // Sessions are collected in list order, not in the order they were clicked.
    for (int row = 0; row < ui->List1->count(); ++row) {
        if (ui->List1->item(row)->isSelected())
            sessions.append(ui->List1->item(row)->text());
    }
    if (sessions.isEmpty()) {
        MessageBox::warning(this, MessageBox::productTitle(), QStringLiteral("请选择要认证的场次！"));
        return;
    }

    CandidateList& list = CandidateList::of(*m_context.dataEnvironment);
    QString error;
    if (!list.openSessions(sessions, ui->chkNotPhotoed->isChecked(), &error)) {
        MessageBox::critical(this, MessageBox::productTitle(), error);
        return;
    }
    // With no candidates the dialog stays open so another session can be chosen.
    if (list.candidates().recordCount() == 0) {
        MessageBox::warning(this, MessageBox::productTitle(), QStringLiteral("此场次没有考生！请选择其它场次！"));
        return;
    }

    // The context is taken into a local before close(), so the steps after it read no member of
    // this dialog.
    core::AppContext& context = m_context;
    close();
    // If the loaded window is not a FrmfiguresCogn, nothing opens.
    if (auto* screen = qobject_cast<FrmfiguresCogn*>(context.windows.load(core::WindowName::VerificationScreen))) {
        screen->msetcontrols();
        context.windows.open(core::WindowName::VerificationScreen, true);
    }
}

void Frmselcognclass::List1_DblClick()
{
    const QListWidgetItem* item = ui->List1->currentItem();
    // A double-click can deselect an item in a multi-selection list; only a still-selected item
    // goes ahead.
    if (item && item->isSelected())
        Command1_Click();
}

} // namespace verification
