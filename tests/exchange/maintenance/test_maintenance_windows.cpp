/*
 * Drives the cleanup (Clear) and compaction (Pack) windows through the window registry the way a
 * user would: clicks, key presses and scripted message-box answers. It then checks the boxes
 * shown, the busy windows, the list items, and the files and rows left. ShownWindows records each
 * frmProgressBar or Frmstart window as it appears. MessageBox::shown collects every box, and
 * queueAnswer supplies the answer to the next question. TearDown closes any of the three windows a
 * test left open, so the next test starts without them.
 */
#include "core/shell/WindowNames.h"
#include "exchange/maintenance/MaintenanceFixture.h"
#include "verification/WindowTestHelpers.h"

#include "core/busy/BusyRun.h"
#include "core/db/FileLock.h"
#include "core/shell/MainWindowItems.h"
#include "core/shell/ui/FrmMain.h"
#include "core/shell/ui/ShellWindows.h"
#include "exchange/DatabaseCompaction.h"
#include "exchange/ui/ExchangeWindows.h"
#include "exchange/ui/frmClear.h"
#include "exchange/ui/frmPack.h"
#include "verification/ui/Frmresultsearch.h"
#include "verification/ui/VerificationWindows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using core::MessageBox;

namespace {

// The busy windows shown while a test runs: name, text, modality.
class ShownWindows : public QObject {
public:
    // Installed on the application, the filter sees the show event of every widget while the
    // object lives; the destructor removes it, so each ShownWindows records only its own scope.
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }

    QStringList shown;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(object);
        // Only top-level windows with one of the two busy-window names count; every other show
        // passes unrecorded.
        if (event->type() == QEvent::Show && widget && widget->isWindow()
            && (widget->objectName() == u"frmProgressBar" || widget->objectName() == u"Frmstart")) {
            const auto* label = widget->findChild<QLabel*>();
            // An entry joins the name, the text of the first label found and the modality, for
            // example "Frmstart:<label text>:modal".
            shown << widget->objectName() + u':' + (label ? label->text() : QString())
                    + QString::fromUtf8(widget->windowModality() == Qt::ApplicationModal ? ":modal" : ":modeless");
        }
        // Returning false never consumes the event, so the window still shows.
        return false;
    }
};

// Keeps only the texts, so a test can compare the whole sequence of boxes in one equality.
QStringList texts(const QList<MessageBox::Shown>& boxes)
{
    QStringList list;
    for (const MessageBox::Shown& box : boxes)
        list << box.text;
    return list;
}

} // namespace

class MaintenanceWindowsTest : public MaintenanceFixture {
protected:
    void SetUp() override
    {
        MaintenanceFixture::SetUp();
        // Clear and Pack come from this registration; shell and verification windows are
        // registered only by the tests that open them.
        exchange::registerExchangeWindows(context->windows);
    }

    void TearDown() override
    {
        // Closing whatever a test left open, then running events, lets those windows finish
        // closing before the fixture's context is destroyed.
        for (const QString& name : {core::WindowName::Clear, core::WindowName::Pack, core::WindowName::ResultSearch}) {
            if (QWidget* window = context->windows.find(name))
                window->close();
        }
        processEvents();
    }

    QWidget* openClear() { return context->windows.open(core::WindowName::Clear); }
    QListWidget* list(QWidget* w) { return child<QListWidget>(w, QStringLiteral("lstClass")); }

    QStringList items(QWidget* w)
    {
        QStringList result;
        // An item reads as its text plus "+" when ticked, so session 01 ticked gives "第01场+".
        for (int i = 0; i < list(w)->count(); ++i)
            result << list(w)->item(i)->text()
                    + QString::fromUtf8(list(w)->item(i)->checkState() == Qt::Checked ? "+" : "");
        return result;
    }

    // Sets the state directly rather than clicking the item.
    void tick(QWidget* w, int row) { list(w)->item(row)->setCheckState(Qt::Checked); }
};

TEST_F(MaintenanceWindowsTest, MainWindowOffersBothItems)
{
    core::registerShellWindows(context->windows);
    auto* main = qobject_cast<core::FrmMain*>(context->windows.open(core::WindowName::Main));
    ASSERT_TRUE(main);
    // With this rights vector both maintenance actions must be enabled, and triggering each one
    // opens its window modeless.
    main->applyRights({true, false, false, false});
    for (const char* name : {"mnusjql", "mnusjwh"}) {
        auto* item = main->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_TRUE(item) << name;
        EXPECT_TRUE(item->isEnabled()) << name;
        item->trigger();
    }
    QWidget* clear = context->windows.find(core::WindowName::Clear);
    QWidget* pack = context->windows.find(core::WindowName::Pack);
    ASSERT_TRUE(clear && pack);
    EXPECT_TRUE(clear->isVisible() && !clear->isModal());
    EXPECT_TRUE(pack->isVisible() && !pack->isModal());
    EXPECT_EQ(clear->windowTitle(), QStringLiteral("数据清理"));
    EXPECT_EQ(pack->windowTitle(), QStringLiteral("数据库维护"));
    // Every window must fit on a 1024 by 768 screen.
    for (QWidget* w : {clear, pack, static_cast<QWidget*>(main)}) {
        EXPECT_LE(w->width(), 1024);
        EXPECT_LE(w->height(), 768);
    }
    // The main window is not among those TearDown closes, so it is deleted here.
    main->deleteLater();
    processEvents();
}

TEST_F(MaintenanceWindowsTest, ListSelectAllAndAnswersThatChangeNothing)
{
    // No session: nothing to tick, nothing to begin.
    QWidget* w = openClear();
    // With no class rows, Begin starts disabled and select-all has nothing to tick.
    EXPECT_FALSE(child<QPushButton>(w, QStringLiteral("cmdBegin"))->isEnabled());
    click(w, "Check1");
    EXPECT_TRUE(items(w).isEmpty());
    w->close();
    processEvents();

    addSession(QStringLiteral("02"));
    addSession(QStringLiteral("01"), true);
    addCandidate(QStringLiteral("A1"), QStringLiteral("01"));
    w = openClear();
    // Session 01 is listed first even though 02 was added first, and its enabled flag does not
    // hide it.
    EXPECT_EQ(items(w), (QStringList{"第01场", "第02场"}));
    EXPECT_TRUE(child<QPushButton>(w, QStringLiteral("cmdBegin"))->isEnabled());
    click(w, "Check1");
    EXPECT_EQ(items(w), (QStringList{"第01场+", "第02场+"}));
    click(w, "Check1");
    EXPECT_EQ(items(w), (QStringList{"第01场", "第02场"}));

    // Nothing ticked: not even the question.
    ShownWindows busy;
    // Recording starts before the first Begin, so a busy window from a declined run would show up.
    const auto before = tableDump(db());
    click(w, "cmdBegin");
    // With nothing ticked, Begin returns before asking, so no box appears.
    EXPECT_TRUE(MessageBox::shown().isEmpty());

    // Any answer but Yes.
    tick(w, 0);
    MessageBox::queueAnswer(MessageBox::No);
    click(w, "cmdBegin");
    ASSERT_EQ(MessageBox::shown().size(), 1);
    const MessageBox::Shown question = MessageBox::shown().first();
    EXPECT_EQ(question.text, QStringLiteral("真的要删除所选择的场次吗?"));
    EXPECT_EQ(question.title, QStringLiteral("Tolvarin"));
    EXPECT_EQ(question.icon, MessageBox::Icon::Information);
    EXPECT_EQ(question.buttons, MessageBox::Buttons(MessageBox::Yes | MessageBox::No));
    EXPECT_TRUE(busy.shown.isEmpty());
    // A No answer leaves every row as it was and keeps the tick.
    EXPECT_EQ(tableDump(db()), before);
    EXPECT_EQ(items(w), (QStringList{"第01场+", "第02场"}));
}

TEST_F(MaintenanceWindowsTest, BothWindowsAreWorkedFromTheKeyboard)
{
    // Compaction: it opens on 开始, Enter starts it, Tab and Enter close.
    QWidget* pack = context->windows.open(core::WindowName::Pack);
    auto* begin = child<QPushButton>(pack, QStringLiteral("cmdBegin"));
    EXPECT_EQ(pack->focusWidget(), begin);
    EXPECT_TRUE(begin->isDefault());
    // Compaction asks no question: Enter on Begin runs it at once, and only the success box
    // appears.
    QTest::keyClick(pack->focusWidget(), Qt::Key_Return);
    EXPECT_EQ(texts(MessageBox::shown()), QStringList{"数据库维护成功！"});
    QTest::keyClick(pack->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(pack->focusWidget(), child<QPushButton>(pack, QStringLiteral("cmdClose")));
    QTest::keyClick(pack->focusWidget(), Qt::Key_Return);
    processEvents();
    // Once closed, the window is no longer found in the registry.
    EXPECT_EQ(context->windows.find(core::WindowName::Pack), nullptr);

    // Cleanup: it opens on the list; Down and Space tick the second
    // session, Tab reaches 全选 and the buttons, Enter on 确定 asks (No
    // here) and Enter on 关闭 closes.
    MessageBox::clearShown();
    // Boxes were cleared just above, so the checks below see only the cleanup window's boxes.
    addSession(QStringLiteral("01"));
    addSession(QStringLiteral("02"));
    QWidget* clear = openClear();
    // Focus starts on the list, and Tab moves from it to Check1, cmdBegin and cmdClose in that
    // order.
    ASSERT_EQ(clear->focusWidget(), list(clear));
    QTest::keyClick(list(clear), Qt::Key_Down);
    QTest::keyClick(list(clear), Qt::Key_Space);
    EXPECT_EQ(items(clear), (QStringList{"第01场", "第02场+"}));
    for (const char* next : {"Check1", "cmdBegin"}) {
        QTest::keyClick(clear->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(clear->focusWidget()->objectName(), QString::fromLatin1(next));
    }
    MessageBox::queueAnswer(MessageBox::No);
    QTest::keyClick(clear->focusWidget(), Qt::Key_Return);
    EXPECT_EQ(texts(MessageBox::shown()), QStringList{"真的要删除所选择的场次吗?"});
    QTest::keyClick(clear->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(clear->focusWidget()->objectName(), QStringLiteral("cmdClose"));
    QTest::keyClick(clear->focusWidget(), Qt::Key_Return);
    processEvents();
    EXPECT_EQ(context->windows.find(core::WindowName::Clear), nullptr);
}

TEST_F(MaintenanceWindowsTest, CleanupRunsUnderTheBusyWindowAndReportsEachSession)
{
    // Select-all ticks "..", 01 and 02; ".." is refused with a box of its own while the other two
    // are cleaned.
    addSession(QStringLiteral(".."));
    addSession(QStringLiteral("01"));
    addSession(QStringLiteral("02"));
    addCandidate(QStringLiteral("A1"), QStringLiteral("01"), QStringLiteral("A1.jpg"));
    writeData(QStringLiteral("pic/A1.jpg"));
    writeData(QStringLiteral("paizhao/02/x.jpg"));
    QWidget* w = openClear();
    child<QCheckBox>(w, QStringLiteral("Check1"))->click();
    ShownWindows busy;
    MessageBox::queueAnswer(MessageBox::Yes);
    click(w, "cmdBegin");

    // A single modal progress window covers the whole run, not one window per session.
    EXPECT_EQ(busy.shown, QStringList{"frmProgressBar:正在执行操作，请稍候...:modal"});
    const auto boxes = MessageBox::shown();
    EXPECT_EQ(texts(boxes), (QStringList{"真的要删除所选择的场次吗?", "场次..的代码无效，未清除！", "清除完毕！"}));
    ASSERT_EQ(boxes.size(), 3);
    // The closing box has no icon and only an Ok button.
    EXPECT_EQ(boxes.last().icon, MessageBox::Icon::None);
    EXPECT_EQ(boxes.last().buttons, MessageBox::Buttons(MessageBox::Ok));
    EXPECT_FALSE(core::BusyRun::running());
    EXPECT_FALSE(exists(QStringLiteral("pic/A1.jpg")));
    // Session 02 had no candidates, yet its on-site photo folder goes as a whole.
    EXPECT_FALSE(exists(QStringLiteral("paizhao/02")));
    // The list is read again, nothing ticked; Check1 keeps its state.
    EXPECT_EQ(items(w), QStringList{"第..场"});
    EXPECT_TRUE(child<QCheckBox>(w, QStringLiteral("Check1"))->isChecked());

    // The last session cannot go; deleting it by hand empties the list.
    exec(QStringLiteral("DELETE FROM class"));
    w->close();
    processEvents();
    // The window is reopened after the rows were removed by SQL, so it reads the list again.
    w = openClear();
    EXPECT_TRUE(items(w).isEmpty());
    EXPECT_FALSE(child<QPushButton>(w, QStringLiteral("cmdBegin"))->isEnabled());
}

TEST_F(MaintenanceWindowsTest, DatabaseFailureShowsItsDescriptionAndTheWindowStaysUsable)
{
    addSession(QStringLiteral("01"));
    addCandidate(QStringLiteral("A1"), QStringLiteral("01"));
    // The trigger aborts every class delete, so the cleanup of 01 fails at that step.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON class BEGIN SELECT RAISE(ABORT,'场次被锁定'); END"));
    QWidget* w = openClear();
    tick(w, 0);
    MessageBox::queueAnswer(MessageBox::Yes);
    click(w, "cmdBegin");
    const auto boxes = MessageBox::shown();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.last().icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("场次被锁定")));
    // The failed run keeps the candidate's photo row, and the list that is read again offers 01
    // unticked.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM photo")), 1);
    EXPECT_EQ(items(w), QStringList{"第01场"});

    exec(QStringLiteral("DROP TRIGGER refuse"));
    MessageBox::clearShown();
    tick(w, 0);
    MessageBox::queueAnswer(MessageBox::Yes);
    click(w, "cmdBegin");
    EXPECT_EQ(texts(MessageBox::shown()).last(), QStringLiteral("清除完毕！"));
    EXPECT_TRUE(items(w).isEmpty());

    // A list that cannot be read: the box, an empty list.
    exec(QStringLiteral("ALTER TABLE class RENAME TO class_gone"));
    MessageBox::clearShown();
    w->close();
    processEvents();
    // With the class table renamed, the list query fails as the window opens: exactly one critical
    // box, and Begin stays disabled.
    w = openClear();
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown().first().icon, MessageBox::Icon::Critical);
    EXPECT_FALSE(child<QPushButton>(w, QStringLiteral("cmdBegin"))->isEnabled());
}

TEST_F(MaintenanceWindowsTest, CompactionShowsTheWaitWindowAndLeavesBoundGridsEmptyButWorking)
{
    verification::registerVerificationWindows(context->windows);
    addSession(QStringLiteral("01"));
    addCandidate(QStringLiteral("A1"), QStringLiteral("01"));
    auto* search = qobject_cast<verification::Frmresultsearch*>(context->windows.open(core::WindowName::ResultSearch));
    ASSERT_TRUE(search);
    // Command1 fills the grid with the one candidate before the compaction runs.
    click(search, "Command1");
    auto* grid = child<QTableView>(search, QStringLiteral("DataGrid1"));
    ASSERT_EQ(grid->model()->rowCount(), 1);

    QWidget* pack = context->windows.open(core::WindowName::Pack);
    ShownWindows busy;
    click(pack, "cmdBegin");
    // Compaction shows its own Frmstart wait window, modal, rather than the progress window that
    // cleanup uses.
    EXPECT_EQ(busy.shown, QStringList{"Frmstart:正在进行数据维护，请稍候……:modal"});
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown().first().text, QStringLiteral("数据库维护成功！"));
    EXPECT_EQ(MessageBox::shown().first().icon, MessageBox::Icon::Information);
    // The run closed the recordset behind the grid, so the grid empties; the next search fills it
    // again without any error box.
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_FALSE(core::BusyRun::running());

    MessageBox::clearShown();
    click(search, "Command1");
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_TRUE(MessageBox::shown().isEmpty()) << texts(MessageBox::shown()).join(u'\n').toStdString();
}

TEST_F(MaintenanceWindowsTest, CompactionRefusalsChangeNothing)
{
    QWidget* pack = context->windows.open(core::WindowName::Pack);
    const QByteArray original = testsupport::readFile(dataPath(QStringLiteral("StuDB.dat")));

    // Another connection open.
    {
        QString error;
        auto other = core::db::Database::open(dataPath(QStringLiteral("StuDB.dat")),
                                              context->settings.databasePassword(), &error);
        ASSERT_TRUE(other) << error.toStdString();
        click(pack, "cmdBegin");
    }
    // Another long run under way: not even the wait window.
    ShownWindows busy;
    {
        // This BusyRun marks a long run as active until the end of the block, so Begin refuses
        // while it lives.
        core::BusyRun exporting(QStringLiteral("数据导出"));
        click(pack, "cmdBegin");
    }
    // busy was created after the connection refusal, so this covers the BusyRun refusal only.
    EXPECT_TRUE(busy.shown.isEmpty());
    // One box per refusal, in the order the refusals happened.
    EXPECT_EQ(texts(MessageBox::shown()),
              (QStringList{"数据库维护失败！数据库文件正被其他连接使用。", "正在进行数据导出，请等待其结束后再试。"}));
    EXPECT_EQ(testsupport::readFile(dataPath(QStringLiteral("StuDB.dat"))), original);

    // The database file gone: the critical box with its leading blank.
    MessageBox::clearShown();
    ASSERT_TRUE(QFile::rename(dataPath(QStringLiteral("StuDB.dat")), dataPath(QStringLiteral("moved.dat"))));
    // With the file renamed away, the run refuses before closing the connection, which stays open.
    click(pack, "cmdBegin");
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown().first().text, QStringLiteral(" 数据库文件不存在！"));
    EXPECT_EQ(MessageBox::shown().first().icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(busy.shown.isEmpty());
    EXPECT_TRUE(db().isOpen());
}
