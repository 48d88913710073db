/*
 * Exercises operator management at two levels: the OperatorStore calls directly, then the list
 * window (FrmManager), its modal editor (FrmManagerCard) and the password window (Fchangepass).
 * The calls tested are the administrator checks, the order of save refusals, lookups, password
 * hashing and password changes. The SiteTest fixture supplies the database, the exec/column
 * helpers, the shared context and the delivered admin password. MessageBox records every box a
 * window shows and hands out queued answers, so tests read messages from it instead of clicking
 * dialogs. A modal editor is driven from inside its own event loop by a zero-delay timer armed
 * before the click that opens it.
 */
#include "core/security/PasswordHash.h"
#include "core/settings/DeploymentSettings.h"
#include "core/site/OperatorStore.h"
#include "core/site/site_fixture.h"
#include "core/site/ui/Fchangepass.h"
#include "core/site/ui/FrmManager.h"
#include "core/site/ui/FrmManagerCard.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace core;

namespace {

// Every test starts from two rows, the fixture's "system" administrator followed by "clerk", so
// row 0 and row 1 of the list grid are fixed.
class OperatorTest : public sitetest::SiteTest {
protected:
    // The administrator, plus "clerk" (password "clerkpw", photographing only).
    void SetUp() override
    {
        SiteTest::SetUp();
        // The trailing flags leave only the normal right set; later tests read this back as
        // chkNormal checked and ColNormal "是".
        exec(QStringLiteral("INSERT INTO users VALUES('clerk','张三',?,0,0,1)"), {clerkHash()});
    }

    static const QString& clerkHash()
    {
        // The hash is made once and reused, so tests can compare the stored column with it byte
        // for byte to prove a password was left untouched. A fresh hash of the same password would
        // not be equal.
        static const QString hash = PasswordHash::make(QStringLiteral("clerkpw"), 1000);
        return hash;
    }

    // Every row as "code|name|rights" plus its stored password, in order.
    static QStringList table()
    {
        // The three rights collapse into one field, so a change to any flag, the name or the hash
        // changes the string; comparing two snapshots proves a refused call wrote nothing.
        return column(QStringLiteral("SELECT user_no || '|' || user_name || '|' || user_manager || user_cheaker || "
                                     "user_normal || '|' || user_password FROM users ORDER BY rowid"));
    }

    // The stored operator of that code; a failed read fails the test.
    static std::optional<OperatorRow> stored(const QString& userNo)
    {
        std::optional<OperatorRow> row;
        // EXPECT rather than ASSERT because the helper returns a value; find reports failure
        // through its result and leaves the reason in lastError.
        EXPECT_TRUE(OperatorStore(db()).find(userNo, &row)) << db().lastError().toStdString();
        return row;
    }

    static QString storedPassword(const QString& userNo)
    {
        // Returns the raw stored text, a hash, so callers either verify it with PasswordHash or
        // compare it with an earlier value.
        return db().scalar(QStringLiteral("SELECT user_password FROM users WHERE user_no=?"), {userNo}).toString();
    }

    static OperatorEdit edit(OperatorEdit::Mode mode, const QString& original, const QString& code, const QString& name,
                             const QString& pwd1, const QString& pwd2)
    {
        OperatorEdit e;
        e.mode = mode;
        e.originalUserNo = original;
        e.userNo = code;
        e.userName = name;
        e.password1 = pwd1;
        e.password2 = pwd2;
        // Every edit built here grants only the cheaker right, which is why a saved row shows
        // cheaker set and manager and normal clear.
        e.cheaker = true;
        return e;
    }
};

TEST_F(OperatorTest, OnlyTheAdministratorManagesOperatorsAndCannotBeDeleted)
{
    // Administrator detection ignores ASCII letter case, and each spelling is refused deletion
    // with the same message.
    for (const char* code : {"SYSTEM", "system", "System"}) {
        EXPECT_TRUE(OperatorStore::mayManageOperators(QString::fromUtf8(code))) << code;
        const auto result = OperatorStore(db()).remove(QString::fromUtf8(code));
        EXPECT_EQ(result.status, OperatorStore::DeleteStatus::Administrator) << code;
        EXPECT_EQ(result.message, QStringLiteral("系统管理员不允许被删除！"));
    }
    // Only ASCII letters may differ in case: "ſ" (long s) and the full-width
    // letters upper-case to "SYSTEM" but are other operators.
    for (const char* code : {"clerk", "", "system ", "systems", "ſystem", "SYſTEM", "ｓｙｓｔｅｍ"}) {
        EXPECT_FALSE(OperatorStore::mayManageOperators(QString::fromUtf8(code))) << code;
        EXPECT_FALSE(OperatorStore::isAdministratorCode(QString::fromUtf8(code))) << code;
    }
    // Neither refused delete removed a row, and row order is unchanged.
    EXPECT_EQ(column(QStringLiteral("SELECT user_no FROM users ORDER BY rowid")), (QStringList{"system", "clerk"}));

    // Deletion also matches the code without regard to case: "CLERK" removes "clerk".
    EXPECT_EQ(OperatorStore(db()).remove(QStringLiteral("CLERK")).status, OperatorStore::DeleteStatus::Deleted);
    EXPECT_EQ(column(QStringLiteral("SELECT user_no FROM users")), QStringList{"system"});
}

TEST_F(OperatorTest, EditorChecksComeFirstAndRefusalsChangeNothing)
{
    using Mode = OperatorEdit::Mode;
    using S = OperatorStore::SaveStatus;
    struct Case {
        OperatorEdit edit;
        S status;
        QString message;
    };
    // The cases fix the order of checks: blank code or name, then differing passwords, then a
    // duplicate code. Codes are trimmed and compared without case before the duplicate check, so "
    // SYSTEM " clashes with "system". Passwords are compared untrimmed, so "abc" and "abc "
    // differ. Renaming clerk to "System" clashes with the other row.
    const QList<Case> cases = {
        {edit(Mode::Add, {}, "  ", "李四", "a", "a"), S::BlankCodeOrName, "代码和用户名都不能为空！"},
        {edit(Mode::Add, {}, "lisi", " \t", "a", "a"), S::BlankCodeOrName, "代码和用户名都不能为空！"},
        // Blank code and differing passwords: the blank check comes first.
        {edit(Mode::Add, {}, "", "李四", "a", "b"), S::BlankCodeOrName, "代码和用户名都不能为空！"},
        {edit(Mode::Add, {}, "lisi", "李四", "abc", "abc "), S::PasswordsDiffer, "上下密码不一致，请重新输入！"},
        {edit(Mode::Add, {}, "Clerk", "李四", "a", "a"), S::DuplicateCode, "数据保存错误，用户代码已经存在！"},
        {edit(Mode::Add, {}, " SYSTEM ", "李四", "a", "a"), S::DuplicateCode, "数据保存错误，用户代码已经存在！"},
        {edit(Mode::Change, "clerk", "System", "张三", "", ""), S::DuplicateCode, "数据保存错误，用户代码已经存在！"},
    };
    // Snapshot taken once; every refusal below must leave the table exactly as it was.
    const QStringList before = table();
    for (const Case& c : cases) {
        const auto result = OperatorStore(db()).save(c.edit);
        EXPECT_EQ(result.status, c.status) << c.edit.userNo.toStdString();
        EXPECT_EQ(result.message, c.message);
    }
    EXPECT_EQ(table(), before);

    // The row being changed no longer exists.
    const auto gone = OperatorStore(db()).save(edit(Mode::Change, "nobody", "nobody", "x", "", ""));
    // A change whose original row is missing passes the editor checks and fails at the database
    // step, with a message that carries extra detail after the fixed prefix.
    EXPECT_EQ(gone.status, S::Failed);
    EXPECT_TRUE(gone.message.startsWith(QStringLiteral("数据保存错误！")));
    EXPECT_EQ(table(), before);
}

TEST_F(OperatorTest, AFailedLookUpIsNoMissingOperator)
{
    // The row is preset so that find clearing it to empty is observable; a successful lookup of an
    // unknown code returns true with no row.
    std::optional<OperatorRow> row = OperatorRow{};
    EXPECT_TRUE(OperatorStore(db()).find(QStringLiteral("nobody"), &row));
    EXPECT_FALSE(row.has_value());
    // Renaming the table makes the query fail, which must be reported as a failed read, not as a
    // missing operator; the error text names the table.
    exec(QStringLiteral("ALTER TABLE users RENAME TO gone"));
    EXPECT_FALSE(OperatorStore(db()).find(QStringLiteral("system"), &row));
    EXPECT_TRUE(db().lastError().contains(QStringLiteral("users"))) << db().lastError().toStdString();
    // Puts the table back so the fixture's table is intact again.
    exec(QStringLiteral("ALTER TABLE gone RENAME TO users"));
}

TEST_F(OperatorTest, EditorStoresTrimmedTextsAndAHashedPassword)
{
    using Mode = OperatorEdit::Mode;
    OperatorStore store(db());
    // Code, name and both passwords are trimmed, so the stored password is "pw 1" with its inner
    // space kept.
    auto added = store.save(edit(Mode::Add, {}, " lisi ", " 李四 ", " pw 1 ", " pw 1 "));
    ASSERT_EQ(added.status, OperatorStore::SaveStatus::Saved) << added.message.toStdString();
    EXPECT_EQ(added.message, QStringLiteral("数据保存成功！"));
    EXPECT_EQ(added.savedUserNo, QStringLiteral("lisi"));
    // Looking up "LISI" finds "lisi", so find is case-insensitive as well.
    const auto row = stored(QStringLiteral("LISI"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->userNo, QStringLiteral("lisi"));
    EXPECT_EQ(row->userName, QStringLiteral("李四"));
    EXPECT_TRUE(row->cheaker);
    EXPECT_FALSE(row->manager || row->normal);
    const QString hash = storedPassword(QStringLiteral("lisi"));
    EXPECT_TRUE(PasswordHash::isHash(hash));
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("pw 1"), hash));

    // Changing without touching the password boxes keeps the password; the
    // code may change its letter case.
    auto changed = store.save(edit(Mode::Change, "lisi", "LiSi", "李四四", "", ""));
    ASSERT_EQ(changed.status, OperatorStore::SaveStatus::Saved) << changed.message.toStdString();
    EXPECT_EQ(changed.savedUserNo, QStringLiteral("LiSi"));
    // Empty password boxes in change mode leave the stored hash identical, not re-hashed.
    EXPECT_EQ(storedPassword(QStringLiteral("lisi")), hash);
    EXPECT_EQ(stored(QStringLiteral("lisi"))->userName, QStringLiteral("李四四"));

    // A new password replaces the old one.
    ASSERT_EQ(store.save(edit(Mode::Change, "LiSi", "LiSi", "李四", "new", "new")).status,
              OperatorStore::SaveStatus::Saved);
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("new"), storedPassword(QStringLiteral("lisi"))));
    EXPECT_FALSE(PasswordHash::verify(QStringLiteral("pw 1"), storedPassword(QStringLiteral("lisi"))));
}

TEST_F(OperatorTest, PasswordChangeTouchesOnlyTheLoggedInOperator)
{
    using P = OperatorStore::PasswordStatus;
    OperatorStore store(db());
    const QStringList before = table();

    // An unknown operator gets the same status as a wrong old password.
    EXPECT_EQ(store.changePassword("clerk", "wrong", "n", "n").status, P::WrongOldPassword);
    EXPECT_EQ(store.changePassword("nobody", "clerkpw", "n", "n").status, P::WrongOldPassword);
    // "n" and "n " differ because the comparison runs on untrimmed text, even though the stored
    // password is trimmed below.
    const auto differ = store.changePassword("clerk", "clerkpw", "n", "n ");
    EXPECT_EQ(differ.status, P::NewPasswordsDiffer);
    EXPECT_EQ(differ.message, QStringLiteral("两次输入的新密码不一致，不能更新！"));
    EXPECT_EQ(table(), before);

    const auto changed = store.changePassword("clerk", "clerkpw", "  new pw  ", "  new pw  ");
    ASSERT_EQ(changed.status, P::Changed) << changed.message.toStdString();
    EXPECT_EQ(changed.message, QStringLiteral("更改密码成功！"));
    // The login trims what is typed; so is the stored password.
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("new pw"), storedPassword("clerk")));
    EXPECT_FALSE(PasswordHash::verify(QStringLiteral("clerkpw"), storedPassword("clerk")));
    // The administrator's row, first in rowid order, is untouched by clerk's change.
    EXPECT_EQ(table().first(), before.first());

    // An empty new password is accepted.
    EXPECT_EQ(store.changePassword("clerk", "new pw", "", "").status, P::Changed);
    // An empty new password is hashed like any other and verifies against an empty string.
    EXPECT_TRUE(PasswordHash::verify(QString(), storedPassword("clerk")));
}

// --- the windows ----------------------------------------------------------

QPushButton* button(QWidget& w, const char* name)
{
    // Widgets are looked up by object name, so renaming one in a form breaks these helpers.
    return w.findChild<QPushButton*>(QString::fromLatin1(name));
}
QLineEdit* box(QWidget& w, const char* name)
{
    return w.findChild<QLineEdit*>(QString::fromLatin1(name));
}

QStringList gridCodes(FrmManager& list)
{
    // Column 0 of the grid model holds the operator code.
    const auto* model = list.findChild<QTableView*>(QStringLiteral("DataGrid1"))->model();
    QStringList codes;
    for (int r = 0; r < model->rowCount(); ++r)
        codes.append(model->index(r, 0).data().toString());
    return codes;
}

void selectRow(FrmManager& list, int row)
{
    auto* grid = list.findChild<QTableView*>(QStringLiteral("DataGrid1"));
    // Only the current index is set; modify and delete in the list act on the current row.
    grid->setCurrentIndex(grid->model()->index(row, 0));
}

// Runs work on the editor the list opens modal; fails when none opens, and
// when the work leaves it open (it is then closed, so that the list goes on).
void onEditor(FrmManager& list, std::function<void(FrmManagerCard&)> work, bool* ran)
{
    *ran = false;
    // The timer fires once the click has entered the editor's modal event loop, with the list as
    // context object. The flag is written through a pointer to the caller's variable, which
    // outlives the nested loop.
    QTimer::singleShot(0, &list, [&list, work, ran] {
        auto* card = list.findChild<FrmManagerCard*>();
        // No editor found means the click opened none; the flag stays false and the caller's check
        // fails.
        if (!card)
            return;
        *ran = true;
        work(*card);
        EXPECT_FALSE(card->isVisible()) << "the editor stayed open";
        // Rejecting ends the modal loop so the button click returns and the test can go on.
        if (card->isVisible())
            card->reject();
    });
}

// Shows the window as the menu does; fails unless it then closes by itself.
void expectClosesByItself(QDialog& window)
{
    window.show();
    // Polls events for up to five seconds while the window refuses and closes itself.
    EXPECT_TRUE(QTest::qWaitFor([&window] { return !window.isVisible(); }, 5000))
        << window.objectName().toStdString() << " stayed open";
}

TEST_F(OperatorTest, WindowsRefuseAnOperatorWithoutTheRight)
{
    // clerk lacks the manager right: the grid stays empty, one refusal box is shown, the window
    // closes and adding stays disabled.
    context().loginUserNo = QStringLiteral("clerk");
    FrmManager list(context());
    EXPECT_TRUE(gridCodes(list).isEmpty());
    expectClosesByItself(list);
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].text, OperatorStore::noRightText);
    EXPECT_FALSE(button(list, "Cmdaddnew")->isEnabled());

    MessageBox::clearShown();
    FrmManagerCard card(context());
    expectClosesByItself(card);
    ASSERT_EQ(MessageBox::shown().size(), 1);
    // Clicking save on the refused editor must not write; the table still holds its two rows.
    button(card, "cmdSave")->click();
    EXPECT_EQ(table().size(), 2);
}

TEST_F(OperatorTest, ListAddsAndChangesThroughTheEditor)
{
    // The login code in upper case still counts as the administrator.
    context().loginUserNo = QStringLiteral("SYSTEM");
    FrmManager list(context());
    EXPECT_EQ(list.windowTitle(), QStringLiteral("操作员管理"));
    EXPECT_EQ(gridCodes(list), (QStringList{"system", "clerk"}));
    const auto* model = list.findChild<QTableView*>(QStringLiteral("DataGrid1"))->model();
    // Column 2 is the manager right; rights are shown as "是"/"否" text, not as the stored flags.
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("管理权"));
    EXPECT_EQ(model->index(1, FrmManager::ColNormal).data().toString(), QStringLiteral("是"));
    EXPECT_EQ(model->index(1, FrmManager::ColManager).data().toString(), QStringLiteral("否"));

    // Add: empty boxes; a code that exists in another letter case is refused
    // and the editor stays open; then a new code is saved.
    bool ran = false;
    onEditor(
        list,
        [](FrmManagerCard& card) {
            // Add mode opens with empty boxes.
            EXPECT_EQ(card.gManagerCardFlag, 1);
            EXPECT_EQ(box(card, "txtUserNo")->text(), QString());
            box(card, "txtUserNo")->setText(QStringLiteral("CLERK"));
            box(card, "txtUserName")->setText(QStringLiteral("李四"));
            button(card, "cmdSave")->click();
            // A duplicate code keeps the editor open with the typed input, so the user can correct
            // it and save again.
            EXPECT_TRUE(card.isVisible());
            box(card, "txtUserNo")->setText(QStringLiteral("lisi"));
            box(card, "txtPwd1")->setText(QStringLiteral("pw"));
            box(card, "txtPwd2")->setText(QStringLiteral("pw"));
            card.findChild<QCheckBox*>(QStringLiteral("chkManager"))->setChecked(true);
            button(card, "cmdSave")->click();
            EXPECT_FALSE(card.isVisible());
        },
        &ran);
    button(list, "Cmdaddnew")->click();
    EXPECT_TRUE(ran);
    EXPECT_EQ(gridCodes(list), (QStringList{"system", "clerk", "lisi"}));
    // Both saves show a box, in order: the critical duplicate error, then the information box for
    // success.
    const auto shown = MessageBox::shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, QStringLiteral("数据保存错误，用户代码已经存在！"));
    EXPECT_EQ(shown[0].icon, MessageBox::Icon::Critical);
    EXPECT_EQ(shown[1].text, QStringLiteral("数据保存成功！"));
    EXPECT_EQ(shown[1].icon, MessageBox::Icon::Information);

    // Change "system": code box disabled, the password never shown.
    selectRow(list, 0);
    onEditor(
        list,
        [](FrmManagerCard& card) {
            EXPECT_EQ(card.gManagerCardFlag, -1);
            EXPECT_EQ(card.gUserNo, QStringLiteral("system"));
            EXPECT_EQ(box(card, "txtUserNo")->text(), QStringLiteral("system"));
            EXPECT_FALSE(box(card, "txtUserNo")->isEnabled());
            EXPECT_TRUE(card.findChild<QCheckBox*>(QStringLiteral("chkManager"))->isEnabled());
            EXPECT_TRUE(card.findChild<QCheckBox*>(QStringLiteral("chkManager"))->isChecked());
            EXPECT_EQ(box(card, "txtPwd1")->text(), QString());
            EXPECT_EQ(box(card, "txtPwd2")->text(), QString());
            EXPECT_EQ(box(card, "txtPwd1")->echoMode(), QLineEdit::Password);
            // No text of our own in the password boxes.
            EXPECT_EQ(box(card, "txtPwd1")->placeholderText(), QString());
            EXPECT_EQ(box(card, "txtPwd2")->placeholderText(), QString());
            button(card, "cmdClose")->click();
        },
        &ran);
    button(list, "cmdmodify")->click();
    EXPECT_TRUE(ran);

    // Change "clerk" and save untouched: the password stays; the row that
    // was current is current again.
    selectRow(list, 1);
    onEditor(
        list,
        [](FrmManagerCard& card) {
            EXPECT_TRUE(box(card, "txtUserNo")->isEnabled());
            box(card, "txtUserName")->setText(QStringLiteral("张三丰"));
            button(card, "cmdSave")->click();
            // After a save in change mode the editor still refers to the unchanged code.
            EXPECT_EQ(card.gUserNo, QStringLiteral("clerk"));
        },
        &ran);
    button(list, "cmdmodify")->click();
    EXPECT_TRUE(ran);
    EXPECT_EQ(storedPassword("clerk"), clerkHash());
    EXPECT_EQ(stored(QStringLiteral("clerk"))->userName, QStringLiteral("张三丰"));
    // Reloading the grid after the save makes the edited row current again.
    EXPECT_EQ(list.findChild<QTableView*>(QStringLiteral("DataGrid1"))->currentIndex().row(), 1);
}

TEST_F(OperatorTest, ManagerBoxIsLockedForTheRowNamedSystem)
{
    // The manager box is locked by the row's name, not its code: clerk renamed "system" loses the
    // box while its code box stays editable.
    exec(QStringLiteral("UPDATE users SET user_name='system' WHERE user_no='clerk'"));
    FrmManagerCard card(context());
    // Mode and code are set before show, since the editor reads them while showing.
    card.gManagerCardFlag = FrmManagerCard::ChangeMode;
    card.gUserNo = QStringLiteral("clerk");
    card.show();
    EXPECT_FALSE(card.findChild<QCheckBox*>(QStringLiteral("chkManager"))->isEnabled());
    EXPECT_TRUE(box(card, "txtUserNo")->isEnabled());
    EXPECT_TRUE(card.findChild<QCheckBox*>(QStringLiteral("chkNormal"))->isChecked());
}

TEST_F(OperatorTest, InitialPasswordLeavesTheSettingsFileOnceSystemHasItsOwn)
{
    // Each onDisk call reloads the settings file; a failed load is recorded and yields empty
    // settings so the comparisons still run.
    const QString file = context().tree.settingsFile();
    const QString key = QString::fromLatin1(DeploymentSettings::InitialAdminPassword);
    const auto onDisk = [&] {
        const auto settings = DeploymentSettings::load(file);
        EXPECT_TRUE(settings);
        return settings.value_or(DeploymentSettings());
    };
    const DeploymentSettings delivered = onDisk();
    // The delivered file holds the initial administrator password the fixture logs in with.
    ASSERT_EQ(delivered.value(key), adminPassword());
    const auto changeOwnPassword = [&](const QString& userNo, const QString& oldPassword) {
        context().loginUserNo = userNo;
        Fchangepass window(context());
        window.show();
        box(window, "Txtoldpass")->setText(oldPassword);
        box(window, "Txtnewpass")->setText(QStringLiteral("own pw"));
        box(window, "txtnewpassd")->setText(QStringLiteral("own pw"));
        button(window, "Command1")->click();
        EXPECT_FALSE(window.isVisible());
    };

    // Another operator's own password, and the administrator's row saved in
    // the editor with its password kept, leave it in place.
    changeOwnPassword(QStringLiteral("clerk"), QStringLiteral("clerkpw"));
    // Saving the administrator's row with empty password boxes keeps its password, so the key must
    // stay in the file.
    context().loginUserNo = QStringLiteral("system");
    {
        FrmManagerCard card(context());
        card.gManagerCardFlag = FrmManagerCard::ChangeMode;
        card.gUserNo = QStringLiteral("system");
        card.show();
        button(card, "cmdSave")->click();
        EXPECT_FALSE(card.isVisible());
    }
    EXPECT_EQ(onDisk().value(key), adminPassword());

    // The administrator replacing the delivered password removes the key from the file and from
    // the in-memory settings, while the database password in the file is kept.
    changeOwnPassword(QStringLiteral("system"), adminPassword());
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("own pw"), storedPassword(QStringLiteral("system"))));
    EXPECT_FALSE(onDisk().contains(key));
    EXPECT_FALSE(context().settings.contains(key));
    EXPECT_EQ(onDisk().databasePassword(), delivered.databasePassword());
    EXPECT_EQ(MessageBox::shown().last().text, QStringLiteral("更改密码成功！"));

    // A new password given to "system" in the editor does the same.
    ASSERT_TRUE(delivered.save(file));
    {
        FrmManagerCard card(context());
        card.gManagerCardFlag = FrmManagerCard::ChangeMode;
        card.gUserNo = QStringLiteral("system");
        card.show();
        box(card, "txtPwd1")->setText(QStringLiteral("set by editor"));
        box(card, "txtPwd2")->setText(QStringLiteral("set by editor"));
        button(card, "cmdSave")->click();
        EXPECT_FALSE(card.isVisible());
    }
    // A password set for "system" through the editor removes the key just as the password window
    // did.
    EXPECT_FALSE(onDisk().contains(key));
    // Restores the delivered file at the end of the test.
    ASSERT_TRUE(delivered.save(file));
}

TEST_F(OperatorTest, ListDeletesAfterTheQuestionButNeverTheAdministrator)
{
    FrmManager list(context());
    struct Case {
        int row;
        MessageBox::Button answer;
        QStringList after;
        int boxes;
    };
    // Each case gives the row, the queued answer, the codes expected afterwards and the number of
    // boxes. Answering No deletes nothing; Yes on "system" adds a critical refusal; Yes on clerk
    // deletes it.
    const QList<Case> cases = {
        {1, MessageBox::No, {"system", "clerk"}, 1},
        {0, MessageBox::Yes, {"system", "clerk"}, 2},
        {1, MessageBox::Yes, {"system"}, 1},
    };
    for (const Case& c : cases) {
        MessageBox::clearShown();
        selectRow(list, c.row);
        // The answer is queued before the click, so the confirmation box returns it instead of
        // waiting for input.
        MessageBox::queueAnswer(c.answer);
        button(list, "Cmddelete")->click();
        // Grid and table are both checked, so the list must reload after a delete.
        EXPECT_EQ(gridCodes(list), c.after);
        EXPECT_EQ(column(QStringLiteral("SELECT user_no FROM users ORDER BY rowid")), c.after);
        const auto shown = MessageBox::shown();
        ASSERT_EQ(shown.size(), c.boxes);
        // The confirmation question always comes first, even for the administrator, whose refusal
        // follows it.
        EXPECT_EQ(shown[0].text, QStringLiteral("您是否真的要删除这条数据?"));
        EXPECT_EQ(shown[0].buttons, MessageBox::Yes | MessageBox::No);
        if (c.boxes == 2) {
            EXPECT_EQ(shown[1].text, QStringLiteral("系统管理员不允许被删除！"));
            EXPECT_EQ(shown[1].icon, MessageBox::Icon::Critical);
        }
    }
}

TEST_F(OperatorTest, PasswordWindowKeepsInputOnAWrongOldPassword)
{
    context().loginUserNo = QStringLiteral("clerk");
    Fchangepass window(context());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("更改密码"));
    window.show();
    box(window, "Txtoldpass")->setText(QStringLiteral("wrong"));
    box(window, "Txtnewpass")->setText(QStringLiteral("n1"));
    box(window, "txtnewpassd")->setText(QStringLiteral("n1"));
    button(window, "Command1")->click();
    // A wrong old password keeps the window open, shows a warning and leaves the typed new
    // passwords in place.
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].text, QStringLiteral("更改密码失败，请检查原密码！"));
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Warning);
    EXPECT_EQ(box(window, "Txtnewpass")->text(), QStringLiteral("n1"));
    // The stored hash is unchanged after the refusal.
    EXPECT_EQ(storedPassword("clerk"), clerkHash());

    // Only the old password is corrected; the new-password boxes still hold "n1" from before.
    box(window, "Txtoldpass")->setText(QStringLiteral("clerkpw"));
    button(window, "Command1")->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(MessageBox::shown().last().text, QStringLiteral("更改密码成功！"));
    // The success box here carries no icon, unlike the editor's information box.
    EXPECT_EQ(MessageBox::shown().last().icon, MessageBox::Icon::None);
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("n1"), storedPassword("clerk")));
}

} // namespace
