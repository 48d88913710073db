/*
 * Login dialog that runs OperatorLogin on the typed code and password. A database failure ends the
 * run through reportUntrappedFailure(). A refusal shows a box and clears both fields. On success
 * the context records the operator, the main window is loaded and given the operator's name and
 * rights, and either the main window or the exam-site form is opened before the dialog closes.
 */
#include "core/shell/ui/FrmLogin.h"

#include "core/shell/MainWindowItems.h"
#include "core/shell/MessageBox.h"
#include "core/shell/OperatorLogin.h"
#include "core/shell/ProgramEnd.h"
#include "core/shell/ui/FrmMain.h"
#include "core/shell/ui/Startup.h"
#include "ui_FrmLogin.h"

namespace core {

FrmLogin::FrmLogin(AppContext& context, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                  | Qt::WindowCloseButtonHint)
    , m_context(context)
    , ui(std::make_unique<Ui::FrmLogin>())
{
    ui->setupUi(this);
    // Fixed to the size the layout asks for; the window flags offer no resizing.
    setFixedSize(sizeHint());

    connect(ui->cmdLogin, &QPushButton::clicked, this, &FrmLogin::cmdLogin_Click);
    connect(ui->cmdClose, &QPushButton::clicked, this, &FrmLogin::cmdClose_Click);
    // Enter in the code box goes on to the password; Enter there logs in.
    connect(ui->txtUserName, &QLineEdit::returnPressed, ui->txtPassWord, [this] { ui->txtPassWord->setFocus(); });
    connect(ui->txtPassWord, &QLineEdit::returnPressed, this, &FrmLogin::cmdLogin_Click);
    ui->txtUserName->setFocus();
}

FrmLogin::~FrmLogin() = default;

void FrmLogin::cmdLogin_Click()
{
    // A fresh OperatorLogin for each click, so no operator or error from an earlier attempt
    // carries over.
    OperatorLogin login(*m_context.database);
    switch (login.login(ui->txtUserName->text(), ui->txtPassWord->text())) {
    case OperatorLogin::Outcome::Failed:
        // reportUntrappedFailure() ends the run; the return stops this attempt from going any
        // further.
        reportUntrappedFailure(this, login.error());
        return;
    case OperatorLogin::Outcome::Refused:
        refuse();
        return;
    case OperatorLogin::Outcome::LoggedIn:
        break;
    }

    const LoggedInOperator& who = login.loggedIn();
    // Both are set before any window is opened from here.
    m_context.loginUserName = who.userName;
    m_context.loginUserNo = who.userNo;

    // The first access loads the main window without showing it.
    if (auto* main = qobject_cast<FrmMain*>(m_context.windows.load(WindowName::Main))) {
        main->setOperatorName(who.userName);
        main->applyRights(who.rights);
    }

    const std::optional<bool> siteRecorded = login.examSiteRecorded();
    if (!siteRecorded) {
        reportUntrappedFailure(this, login.error());
        return;
    }
    // Until the exam-site form exists the main window is the only way on.
    if (*siteRecorded || !m_context.windows.has(WindowName::ExamSite)) {
        // Reached when the record exists or no exam-site window is registered. A main window that
        // is already visible is not opened again.
        const QWidget* main = m_context.windows.find(WindowName::Main);
        if (!main || !main->isVisible())
            m_context.windows.open(WindowName::Main);
    } else if (QWidget* site = m_context.windows.open(WindowName::ExamSite)) {
        // The exam-site form shows the main window once the record is saved.
        if (auto* notifier = dynamic_cast<SaveNotifier*>(site)) {
            // The lambda captures the registry, not the dialog, which closes right after.
            WindowRegistry& windows = m_context.windows;
            notifier->onSaved(site, [&windows] { windows.open(WindowName::Main); });
        }
    }
    // Runs on every successful path, including when the exam-site form could not be opened.
    close();
}

void FrmLogin::cmdClose_Click()
{
    close();
}

void FrmLogin::refuse()
{
    MessageBox::show(this, MessageBox::productTitle(), QStringLiteral("用户名或密码错误!"),
                     MessageBox::Icon::Information);
    // Both fields are emptied and focus goes back to the code box for a fresh attempt.
    ui->txtUserName->clear();
    ui->txtPassWord->clear();
    ui->txtUserName->setFocus();
}

} // namespace core
