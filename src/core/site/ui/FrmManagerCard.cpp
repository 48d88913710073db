/*
 * Operator editor dialog. The caller sets gManagerCardFlag and gUserNo and then runs it modal; the
 * first show checks the right and fills the boxes. Save copies the boxes into an OperatorEdit as
 * typed and leaves trimming and checks to OperatorStore::save. On success it writes the stored
 * code back to gUserNo before accepting.
 */
#include "core/site/ui/FrmManagerCard.h"
#include "ui_FrmManagerCard.h"

#include "core/shell/MessageBox.h"
#include "core/shell/ui/Startup.h"
#include "core/site/AdministratorPassword.h"
#include "core/site/OperatorStore.h"

namespace core {

FrmManagerCard::FrmManagerCard(AppContext& context, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FrmManagerCard>())
    , m_context(context)
{
    ui->setupUi(this);
    connect(ui->cmdSave, &QPushButton::clicked, this, &FrmManagerCard::cmdSave_Click);
    connect(ui->cmdClose, &QPushButton::clicked, this, &QDialog::reject);
}

FrmManagerCard::~FrmManagerCard() = default;

void FrmManagerCard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_loaded)
        return;
    // Set before the check, so the refusal also happens only once.
    m_loaded = true;
    // The mode is set after construction, so the editor fills itself when
    // it first shows.
    if (!OperatorStore::mayManageOperators(m_context.loginUserNo)) {
        ui->cmdSave->setEnabled(false);
        MessageBox::critical(this, MessageBox::productTitle(), OperatorStore::noRightText);
        // Queued so the dialog closes after the show event; the save button is already disabled in
        // the meantime.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        return;
    }
    load();
}

void FrmManagerCard::load()
{
    // All boxes are cleared first, so add mode starts blank.
    ui->txtUserNo->clear();
    ui->txtUserName->clear();
    ui->txtPwd1->clear();
    ui->txtPwd2->clear();
    for (QCheckBox* box : {ui->chkManager, ui->chkCheaker, ui->chkNormal})
        box->setChecked(false);
    if (gManagerCardFlag != ChangeMode)
        return;

    // The stored password is never shown: both boxes left empty keep it.
    std::optional<OperatorRow> row;
    // After a database failure the boxes stay blank once the message is shown.
    if (!OperatorStore(*m_context.database).find(gUserNo, &row)) {
        MessageBox::critical(this, MessageBox::productTitle(), m_context.database->lastError());
        return;
    }
    // When no operator has that code the boxes also stay blank; a save then fails in
    // OperatorStore::save because the original code is not found.
    if (!row)
        return;
    ui->txtUserNo->setText(row->userNo);
    ui->txtUserName->setText(row->userName);
    ui->chkManager->setChecked(row->manager);
    ui->chkCheaker->setChecked(row->cheaker);
    ui->chkNormal->setChecked(row->normal);
    // The administrator's code cannot be edited, so it keeps passing isAdministratorCode.
    ui->txtUserNo->setEnabled(!OperatorStore::isAdministratorCode(row->userNo));
    ui->chkManager->setEnabled(row->userName != QStringLiteral("system"));
}

void FrmManagerCard::cmdSave_Click()
{
    // The right is checked again here; without it the click does nothing.
    if (!OperatorStore::mayManageOperators(m_context.loginUserNo))
        return;

    OperatorEdit edit;
    // Any flag other than ChangeMode saves as an add.
    edit.mode = gManagerCardFlag == ChangeMode ? OperatorEdit::Mode::Change : OperatorEdit::Mode::Add;
    edit.originalUserNo = gUserNo;
    edit.userNo = ui->txtUserNo->text();
    edit.userName = ui->txtUserName->text();
    edit.password1 = ui->txtPwd1->text();
    edit.password2 = ui->txtPwd2->text();
    edit.manager = ui->chkManager->isChecked();
    edit.cheaker = ui->chkCheaker->isChecked();
    edit.normal = ui->chkNormal->isChecked();

    const QString title = MessageBox::productTitle();
    const OperatorStore::SaveResult result = OperatorStore(*m_context.database).save(edit);
    switch (result.status) {
    case OperatorStore::SaveStatus::Saved: {
        MessageBox::information(this, title, result.message);
        QString error;
        // Only a save that set a new password for the administrator's code forgets the initial
        // administrator password; a failure only warns, and the dialog still accepts.
        if (result.passwordSet && OperatorStore::isAdministratorCode(result.savedUserNo)
            && !forgetInitialAdministratorPassword(m_context.settings, m_context.tree, &error))
            MessageBox::warning(this, title, error);
        if (edit.mode == OperatorEdit::Mode::Change)
            gUserNo = result.savedUserNo;
        accept();
        return;
    }
    case OperatorStore::SaveStatus::BlankCodeOrName:
        MessageBox::show(this, title, result.message, MessageBox::Icon::None);
        return;
    case OperatorStore::SaveStatus::PasswordsDiffer:
        MessageBox::information(this, title, result.message);
        return;
    case OperatorStore::SaveStatus::DuplicateCode:
    // Both cases show the store's message as an error and keep the dialog open for correction.
    case OperatorStore::SaveStatus::Failed:
        MessageBox::critical(this, title, result.message);
        return;
    }
}

} // namespace core
