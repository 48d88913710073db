/*
 * Tests the login window against a program folder that holds one exam-site record and two extra
 * operators, "clerk" with only the normal right and "boss" with only the management right. The
 * tests cover the window's opening state, the Enter and Esc keys, which typed codes and passwords
 * are accepted, and how rights turn main-window items on. They also cover rehashing of stored
 * passwords, re-login and cancel from the main window, the exam-site form shown after login when
 * no site is stored, and a database failure. Each test drives the window through the fixture's
 * openLogin and typeAndLogin, then checks the shared context's operator fields, its window
 * registry, the recorded MessageBox calls and the codes passed to the program-end handler.
 */
#include "core/mainwindow/shell_fixture.h"

#include <QLabel>
#include <QTest>

using namespace core;
using shelltest::ShellTest;
using shelltest::StandIn;

namespace {

// The text every refused attempt shows, whichever of code or password is wrong; the tests compare
// it exactly.
const QString kRefused = QStringLiteral("用户名或密码错误!");

class LoginTest : public ShellTest {
protected:
    // The exam-site record makes a successful login go straight to the main window, and the
    // passwords mix spaces and letter case so trimming and case folding can be checked.
    void SetUp() override
    {
        ShellTest::SetUp();
        addExamSite();
        addOperator(QStringLiteral("clerk"), QStringLiteral("王明"), QStringLiteral("Pass Word"), 0, 0, 1);
        addOperator(QStringLiteral("boss"), QStringLiteral("李强"), QStringLiteral("boss1"), 1, 0, 0);
    }

    // Needs a main window to exist; the "staczy" label carries the operator caption that a login
    // sets.
    QString operatorPanel() { return mainWindow()->findChild<QLabel*>(QStringLiteral("staczy"))->text(); }
};

// Opening alone logs nobody in, and the dialog has a fixed size, a prefilled code and a masked,
// empty password.
TEST_F(LoginTest, OpensWithSystemAndAnEmptyPasswordBox)
{
    QWidget* login = openLogin();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->windowTitle(), QStringLiteral("系统登录"));
    // A fixed dialog: no minimise or maximise button.
    EXPECT_TRUE(login->windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(login->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(login->minimumSize(), login->maximumSize());
    EXPECT_EQ(login->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->text(), QStringLiteral("system"));
    auto* password = login->findChild<QLineEdit*>(QStringLiteral("txtPassWord"));
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // Every character is masked, spaces included: "a b" has three characters and shows as "***".
    password->setText(QStringLiteral("a b"));
    EXPECT_EQ(password->displayText(), QStringLiteral("***"));
    // Focus starts in the code box, so the operator can type the code first.
    EXPECT_EQ(login->focusWidget(), login->findChild<QLineEdit*>(QStringLiteral("txtUserName")));
    EXPECT_TRUE(context->loginUserNo.isEmpty());
}

// Enter in the code box only moves focus to the password box. Enter in the password box tries the
// login, and a refusal sends focus back to the code box.
TEST_F(LoginTest, EnterMovesOnAndRefusalReturnsToTheCodeBox)
{
    QWidget* login = openLogin();
    auto* userName = login->findChild<QLineEdit*>(QStringLiteral("txtUserName"));
    auto* password = login->findChild<QLineEdit*>(QStringLiteral("txtPassWord"));
    userName->setText(QStringLiteral("clerk"));
    QTest::keyClick(userName, Qt::Key_Return);
    EXPECT_EQ(login->focusWidget(), password);
    EXPECT_TRUE(MessageBox::shown().isEmpty()); // Enter in the code box does not log in

    password->setText(QStringLiteral("wrong"));
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].text, kRefused);
    EXPECT_EQ(login->focusWidget(), userName);

    // Esc presses 取消.
    QTest::keyClick(userName, Qt::Key_Escape);
    // Cancelling removes the window from the registry and leaves the operator unset.
    EXPECT_FALSE(context->windows.find(WindowName::Login));
    EXPECT_TRUE(context->loginUserNo.isEmpty());
}

// Each case starts from a fresh login window. storedNo is the code the context must hold after
// success, which is the spelling stored in the database rather than the spelling typed.
TEST_F(LoginTest, CredentialsAsTyped)
{
    struct Case {
        const char* userNo;
        const char* password;
        const char* storedNo; // nullptr: refused
    };
    // Worked cases: "  Pass Word\t" passes because only the ends are trimmed, while "Pass  Word"
    // fails because the inner double space is kept. " clerk" fails because the code is not
    // trimmed, and "CLERK" logs in as "clerk".
    const Case cases[] = {
        {"clerk", "Pass Word", "clerk"},  {"clerk", "  Pass Word\t", "clerk"}, // the password is trimmed
        {"clerk", "PASS WORD", "clerk"},                                       // and compared without regard to case
        {"CLERK", "Pass Word", "clerk"},                                    // the code too; the stored spelling is kept
        {"Boss", "boss1", "boss"},        {" clerk", "Pass Word", nullptr}, // the code is looked up as typed
        {"clerk ", "Pass Word", nullptr}, {"clerk", "Pass  Word", nullptr},
        {"clerk", "Pass Wor", nullptr},   {"clerk", "", nullptr},
        {"clerk", "boss1", nullptr}, // another operator's password
        {"nobody", "", nullptr},          {"", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.userNo) + " / " + c.password);
        // All cases share one fixture, so the previous login and its messages are cleared first.
        context->loginUserNo.clear();
        context->loginUserName.clear();
        MessageBox::clearShown();

        QWidget* login = openLogin();
        ASSERT_TRUE(login);
        typeAndLogin(login, QString::fromUtf8(c.userNo), QString::fromUtf8(c.password));

        if (c.storedNo) {
            EXPECT_TRUE(MessageBox::shown().isEmpty());
            EXPECT_EQ(context->loginUserNo, QString::fromUtf8(c.storedNo));
            EXPECT_FALSE(context->windows.find(WindowName::Login));
            ASSERT_TRUE(mainWindow());
            EXPECT_TRUE(mainWindow()->isVisible());
            // The caption is the fixed prefix followed by the user name stored for that operator.
            EXPECT_EQ(operatorPanel(), QStringLiteral("操作员：") + context->loginUserName);
        } else {
            const auto shown = MessageBox::shown();
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0].text, kRefused);
            // The refusal uses the program title and an information icon.
            EXPECT_EQ(shown[0].title, QStringLiteral("Tolvarin"));
            EXPECT_EQ(shown[0].icon, MessageBox::Icon::Information);
            EXPECT_TRUE(context->loginUserNo.isEmpty());
            // The window stays, emptied, for the next attempt.
            EXPECT_EQ(context->windows.find(WindowName::Login), login);
            EXPECT_TRUE(login->isVisible());
            EXPECT_TRUE(login->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->text().isEmpty());
            EXPECT_TRUE(login->findChild<QLineEdit*>(QStringLiteral("txtPassWord"))->text().isEmpty());
            // Closed so that the next case's openLogin builds a new window instead of returning
            // this one.
            login->close();
        }
    }
}

// adminPassword is the password of the delivered "system" operator, filled in by the fixture.
// Enter in the password box logs in directly.
TEST_F(LoginTest, SystemWithTheInitialPasswordByEnterKey)
{
    QWidget* login = openLogin();
    auto* password = login->findChild<QLineEdit*>(QStringLiteral("txtPassWord"));
    password->setText(adminPassword);
    QTest::keyClick(password, Qt::Key_Return);

    EXPECT_TRUE(MessageBox::shown().isEmpty());
    EXPECT_EQ(context->loginUserNo, QStringLiteral("system"));
    ASSERT_TRUE(mainWindow());
    EXPECT_TRUE(mainWindow()->isVisible());
    EXPECT_EQ(operatorPanel(), QStringLiteral("操作员：") + context->loginUserName);
}

// All windows get StandIns, because an item whose window is not registered stays disabled whatever
// the rights. The expected sets: the always-enabled items; one set for each of the management,
// checker and normal columns; and the operator-management item, which follows the code "system"
// and not the rights.
TEST_F(LoginTest, RightsGiveExactlyTheirItems)
{
    registerStandIns();
    const QSet<QString> always = {"mnusjwh", "mnuimportpic",   "mnuggmm", "mnuReLogin", "mnutcxt", "mnuzdbd", "mnujgcx",
                                  "mnujgtj", "mnuQryAuditing", "mnuzxsb", "mnugy",      "jgcx",    "zxsb",    "tcxt"};
    const QSet<QString> manager = {"mnukdjhxx", "mnusjql", "mnuimportstu", "mnuclass", "mnusjdc", "mnusjhb", "drsj"};
    const QSet<QString> checker = {"mnusfhd", "sfhd"};
    const QSet<QString> normal = {"mnurcbz", "rcpz"};
    const QSet<QString> administrator = {"mnuczygl"};

    struct Case {
        QVariant manager, checker, normal;
        QString userNo;
        QSet<QString> expected;
    };
    // A null QVariant, written into the right columns of the rows that have no rights set.
    const QVariant null;
    // Worked cases: -1 in the management column grants it just as 1 does, and null grants nothing.
    // "System" still counts as the administrator, while "sys tem" and the long-s spellings do not.
    const QList<Case> cases = {
        {1, 1, 1, "system", always + manager + checker + normal + administrator},
        {0, 0, 0, "system", always + administrator}, // the administrator without rights
        {null, null, null, "System", always + administrator},
        {1, 0, 0, "boss", always + manager}, // management alone is no administrator
        {0, 1, 0, "checker", always + checker},
        {0, 0, 1, "camera", always + normal},
        {-1, null, 1, "mixed", always + manager + normal},
        {null, null, null, "nobody", always},
        {1, 1, 1, "sys tem", always + manager + checker + normal},
        // Only ASCII letters may differ in case: "ſ" (long s) upper-cases to
        // "S" but is another operator.
        {1, 1, 1, "ſystem", always + manager + checker + normal},
        {0, 0, 0, "ſYSTEM", always},
    };
    // One run of re-logins: every login replaces the rights of the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userNo.toStdString() + " " + c.manager.toString().toStdString()
                     + c.checker.toString().toStdString() + c.normal.toString().toStdString());
        // Codes repeat across cases ("system" comes three times), so the row is replaced and the
        // case's rights take effect.
        exec(QStringLiteral("DELETE FROM users WHERE user_no=?"), {c.userNo});
        addOperator(c.userNo, QStringLiteral("操作员") + c.userNo, QStringLiteral("pw"), c.manager, c.checker,
                    c.normal);

        // From the second case on a main window exists, and the window is opened modal, as the
        // re-login item opens it.
        QWidget* login = openLogin(mainWindow() != nullptr);
        typeAndLogin(login, c.userNo, QStringLiteral("pw"));
        // ASSERT stops the run here, since every later case builds on a successful login.
        ASSERT_EQ(context->loginUserNo, c.userNo);
        EXPECT_EQ(enabledItems(), c.expected);
    }
}

TEST_F(LoginTest, AWeakHashIsReplacedAtTheNextLogin)
{
    // The password is stored with only 10 iterations, far below the count the login writes back.
    exec(QStringLiteral("UPDATE users SET user_password=? WHERE user_no='clerk'"),
         {PasswordHash::make(QStringLiteral("Pass Word"), 10)});
    // Read again at each call, so each comparison sees the current row.
    const auto stored = [this] {
        return db().scalar(QStringLiteral("SELECT user_password FROM users WHERE user_no='clerk'")).toString();
    };
    const QString weak = stored();

    QWidget* login = openLogin();
    typeAndLogin(login, QStringLiteral("clerk"), QStringLiteral("wrong"));
    EXPECT_EQ(stored(), weak) << "a refused attempt changes nothing";

    // The typed spelling differs in case and surrounding spaces, yet still matches and leads to
    // the rehash.
    typeAndLogin(login, QStringLiteral("clerk"), QStringLiteral(" PASS WORD "));
    ASSERT_EQ(context->loginUserNo, QStringLiteral("clerk"));
    const QString strong = stored();
    // The new hash names pbkdf2-sha256 and the current iteration count at its start, and it must
    // still verify the stored spelling.
    EXPECT_TRUE(strong.startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(PasswordHash::iterations())))
        << strong.toStdString();
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("Pass Word"), strong));

    // A hash of the current strength stays as it is.
    typeAndLogin(openLogin(true), QStringLiteral("clerk"), QStringLiteral("Pass Word"));
    EXPECT_EQ(stored(), strong);
}

// A failed re-login followed by cancel must leave operator, caption, rights and window as they
// were. A later successful re-login replaces them in place.
TEST_F(LoginTest, FailedReLoginThenCancelKeepsTheOperator)
{
    registerStandIns({WindowName::Login});
    typeAndLogin(openLogin(), QStringLiteral("boss"), QStringLiteral("boss1"));
    ASSERT_TRUE(mainWindow());
    FrmMain* main = mainWindow();
    const QSet<QString> rightsBefore = enabledItems();

    trigger(QStringLiteral("mnuReLogin"));
    QWidget* login = context->windows.find(WindowName::Login);
    ASSERT_TRUE(login);
    // The re-login item opens the login window application-modal over the main window.
    EXPECT_EQ(login->windowModality(), Qt::ApplicationModal);
    typeAndLogin(login, QStringLiteral("clerk"), QStringLiteral("wrong"));
    ASSERT_EQ(MessageBox::shown().size(), 1);
    login->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();

    EXPECT_FALSE(context->windows.find(WindowName::Login));
    EXPECT_EQ(context->loginUserNo, QStringLiteral("boss"));
    EXPECT_EQ(context->loginUserName, QStringLiteral("李强"));
    EXPECT_EQ(operatorPanel(), QStringLiteral("操作员：李强"));
    EXPECT_EQ(enabledItems(), rightsBefore);
    EXPECT_TRUE(main->isVisible());

    // A successful re-login replaces operator and rights in the same window.
    trigger(QStringLiteral("mnuReLogin"));
    typeAndLogin(context->windows.find(WindowName::Login), QStringLiteral("clerk"), QStringLiteral("Pass Word"));
    // The same FrmMain object is reused, not rebuilt.
    EXPECT_EQ(mainWindow(), main);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(operatorPanel(), QStringLiteral("操作员：王明"));
    // clerk has the normal right and lacks the management right, so mnurcbz turns on and mnukdjhxx
    // stays off.
    EXPECT_TRUE(enabledItems().contains(QStringLiteral("mnurcbz")));
    EXPECT_FALSE(enabledItems().contains(QStringLiteral("mnukdjhxx")));
}

// With the unit table empty, a login opens the exam-site form non-modal and loads the main window
// hidden. The window is shown only when the form reports a save.
TEST_F(LoginTest, EmptyExamSiteOpensTheExamSiteFormFirst)
{
    exec(QStringLiteral("DELETE FROM unit"));
    // A StandIn under the exam-site name lets the test emit saved().
    registerStandIn(WindowName::ExamSite);

    typeAndLogin(openLogin(), QStringLiteral("boss"), QStringLiteral("boss1"));
    StandIn* site = standIn(WindowName::ExamSite);
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->isVisible());
    EXPECT_EQ(site->windowModality(), Qt::NonModal);
    EXPECT_FALSE(context->windows.find(WindowName::Login));
    // The main window is loaded with the operator, not shown.
    ASSERT_TRUE(mainWindow());
    EXPECT_FALSE(mainWindow()->isVisible());
    EXPECT_EQ(operatorPanel(), QStringLiteral("操作员：李强"));

    // Runs the action the login handed over through onSaved, which shows the main window.
    emit site->saved();
    EXPECT_TRUE(mainWindow()->isVisible());
}

// A stored site record means the exam-site form is never opened.
TEST_F(LoginTest, ExamSiteRecordGoesStraightToTheMainWindow)
{
    registerStandIn(WindowName::ExamSite);
    typeAndLogin(openLogin(), QStringLiteral("boss"), QStringLiteral("boss1"));
    EXPECT_FALSE(standIn(WindowName::ExamSite));
    ASSERT_TRUE(mainWindow());
    EXPECT_TRUE(mainWindow()->isVisible());
}

TEST_F(LoginTest, DatabaseFailureIsReportedAndEndsTheRun)
{
    // Renaming the users table makes the login's query fail.
    exec(QStringLiteral("ALTER TABLE users RENAME TO users_gone"));
    typeAndLogin(openLogin(), QStringLiteral("boss"), QStringLiteral("boss1"));
    const auto shown = MessageBox::shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].icon, MessageBox::Icon::Critical);
    EXPECT_EQ(shown[0].title, QStringLiteral("Tolvarin"));
    EXPECT_FALSE(shown[0].text.isEmpty());
    // A failure ends the run with code 1, which the fixture's handler records instead of ending
    // the process.
    EXPECT_EQ(endedWith, QList<int>{1});
    EXPECT_TRUE(context->loginUserNo.isEmpty());
}

} // namespace
