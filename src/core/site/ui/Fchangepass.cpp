/*
 * Dialog that passes the old, new and confirmation boxes to OperatorStore::changePassword for the
 * logged-in code and reacts to each status. After a successful change by the administrator code it
 * also calls forgetInitialAdministratorPassword with the context's settings and tree.
 */
#include "core/site/ui/Fchangepass.h"
#include "ui_Fchangepass.h"

#include "core/shell/MessageBox.h"
#include "core/shell/ui/Startup.h"
#include "core/site/AdministratorPassword.h"
#include "core/site/OperatorStore.h"

namespace core {

Fchangepass::Fchangepass(AppContext& context, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::Fchangepass>())
    , m_context(context)
{
    ui->setupUi(this);
    connect(ui->Command1, &QPushButton::clicked, this, &Fchangepass::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &QDialog::reject);
}

Fchangepass::~Fchangepass() = default;

void Fchangepass::Command1_Click()
{
    const QString title = MessageBox::productTitle();
    // A store is built for each click on the shared database; nothing is kept between attempts.
    const auto result = OperatorStore(*m_context.database)
                            .changePassword(m_context.loginUserNo, ui->Txtoldpass->text(), ui->Txtnewpass->text(),
                                            ui->txtnewpassd->text());
    switch (result.status) {
    case OperatorStore::PasswordStatus::Changed: {
        MessageBox::show(this, title, result.message, MessageBox::Icon::None);
        QString error;
        // A failure here only warns: the password is already changed, so the dialog still closes.
        if (OperatorStore::isAdministratorCode(m_context.loginUserNo)
            && !forgetInitialAdministratorPassword(m_context.settings, m_context.tree, &error))
            MessageBox::warning(this, title, error);
        accept();
        return;
    }
    case OperatorStore::PasswordStatus::NewPasswordsDiffer:
        MessageBox::show(this, title, result.message, MessageBox::Icon::None);
        return;
    case OperatorStore::PasswordStatus::WrongOldPassword:
        MessageBox::warning(this, title, result.message);
        // Only the wrong-old-password case moves focus, back to the old password box.
        ui->Txtoldpass->setFocus();
        return;
    case OperatorStore::PasswordStatus::Failed:
        MessageBox::critical(this, title, result.message);
        return;
    }
}

} // namespace core
