/*
 * Tests the main window of a program folder that holds an exam-site record. The tests cover the
 * head-count labels and their one-second refresh, a failed refresh, count labels that open a
 * preset result search, the photographing items that hand over enabled sessions, and exit
 * confirmation. They also cover which items are enabled by registered windows and by rights, item
 * modality, the head-count frame's position and the status bar. showMain opens the main window
 * directly, skipping the login, and grants all four rights. StandIns registered under window names
 * record what each item opens and hands over.
 */
#include "core/mainwindow/shell_fixture.h"

#include "core/shell/HeadCounts.h"
#include "core/site/EnabledSessions.h"

#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QTimer>

using namespace core;
using shelltest::ShellTest;
using shelltest::StandIn;

namespace {

class MainWindowTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        addExamSite();
    }

    // The main window as the login leaves it, with every right.
    FrmMain* showMain()
    {
        auto* main = qobject_cast<FrmMain*>(context->windows.open(WindowName::Main));
        // All four flags are true, so only an unregistered window can keep an item off.
        main->applyRights({true, true, true, true});
        return main;
    }

    // Every student is placed in class 1010101 and gets the next number, zero-padded to three
    // digits: the first call's first row is "1010101001". Passing a null QVariant stores a null
    // status.
    void addStudents(const QList<QVariant>& statuses)
    {
        for (const QVariant& status : statuses)
            exec(QStringLiteral("INSERT INTO student(stu_no, cls_no, stu_status) VALUES(?, '1010101', ?)"),
                 {QStringLiteral("1010101%1").arg(++m_students, 3, 10, QLatin1Char('0')), status});
    }

    QString label(const char* name) { return mainWindow()->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    // The summary line first, then the three per-status captions, in label order.
    QStringList countLabels() { return {label("Label2"), label("Label3"), label("Label4"), label("Label5")}; }

    // Never reset within a test, so numbers stay unique across calls.
    int m_students = 0;

    void click(const char* labelName)
    {
        QTest::mouseClick(mainWindow()->findChild<QLabel*>(QString::fromLatin1(labelName)), Qt::LeftButton);
    }
};

// Worked case: in {1,1,4,4,0,0,0,3,2,-1} the two 1s are absent and the other eight are entered.
// The three 0s are normal, and 4, 4 and -1 count only as entered. A null status counts in the
// total alone.
TEST_F(MainWindowTest, HeadCountsOverEveryStatus)
{
    struct Case {
        QList<QVariant> statuses;
        HeadCounts expected;
        QStringList captions;
    };
    const QList<Case> cases = {
        {{}, {0, 0, 0, 0, 0, 0}, {"共0人，入场0人，缺考0人。", "正常0人", "疑似0人", "替考0人"}},
        {{1, 1, 4, 4, 0, 0, 0, 3, 2, -1},
         {10, 8, 2, 3, 1, 1},
         {"共10人，入场8人，缺考2人。", "正常3人", "疑似1人", "替考1人"}},
        // A Null status is counted among all, neither entered nor absent.
        {{QVariant(), 1, 0}, {3, 1, 1, 1, 0, 0}, {"共3人，入场1人，缺考1人。", "正常1人", "疑似0人", "替考0人"}},
        {{1, 1, 1}, {3, 0, 3, 0, 0, 0}, {"共3人，入场0人，缺考3人。", "正常0人", "疑似0人", "替考0人"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.captions.first().toStdString());
        exec(QStringLiteral("DELETE FROM student"));
        addStudents(c.statuses);
        // The counts are read straight from the database before the window is checked.
        EXPECT_EQ(HeadCounts::read(db()), c.expected);

        // Loading shows the figures; so does every tick of the refresh timer.
        context.get()->windows.load(WindowName::Main);
        EXPECT_EQ(countLabels(), c.captions);
        // Deleted and flushed so that the next case's load builds a new window from the new rows.
        mainWindow()->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Read every second: the counts come from the status index alone, never
    // from a scan of the student rows.
    const auto steps =
        db().query(QStringLiteral("EXPLAIN QUERY PLAN SELECT stu_status, count(*) FROM student GROUP BY stu_status"));
    ASSERT_TRUE(steps);
    QString plan;
    // The last column of each plan row is its detail text.
    for (const QVariantList& row : steps->values)
        plan += row.last().toString() + u'\n';
    EXPECT_TRUE(plan.contains(QStringLiteral("COVERING INDEX student_status"))) << plan.toStdString();

    FrmMain* main = showMain();
    addStudents({0, 0});
    // Calls the timer's slot directly rather than waiting a second.
    main->Timer2_Timer();
    EXPECT_EQ(label("Label3"), QStringLiteral("正常2人"));
    // Timer2 refreshes the counts every 1000 ms; both timers run once the window is open.
    EXPECT_EQ(main->findChild<QTimer*>(QStringLiteral("Timer2"))->interval(), 1000);
    EXPECT_TRUE(main->findChild<QTimer*>(QStringLiteral("Timer2"))->isActive());
    EXPECT_TRUE(main->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
}

// With the student table missing, a refresh keeps the old captions, shows no message and does not
// end the run. Once the table is back, the next tick counts the new row.
TEST_F(MainWindowTest, FailedRefreshKeepsTheLastFigures)
{
    addStudents({1, 0, 3});
    FrmMain* main = showMain();
    const QStringList before = countLabels();

    exec(QStringLiteral("ALTER TABLE student RENAME TO student_away"));
    main->Timer2_Timer();
    EXPECT_EQ(countLabels(), before);
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    EXPECT_TRUE(endedWith.isEmpty());

    exec(QStringLiteral("ALTER TABLE student_away RENAME TO student"));
    addStudents({2});
    main->Timer2_Timer();
    EXPECT_EQ(label("Label5"), QStringLiteral("替考1人"));
}

// Clicking a count label opens the result search non-modal, with main window still enabled, and
// hands qureyType: 1 for Label3, 2 for Label4 and 3 for Label5.
TEST_F(MainWindowTest, CountLabelClickPresetsTheResultSearch)
{
    registerStandIns();
    showMain();

    click("Label4");
    StandIn* search = standIn(WindowName::ResultSearch);
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->isVisible());
    EXPECT_EQ(search->windowModality(), Qt::NonModal);
    EXPECT_FALSE(search->visibleWhenHanded); // handed before it loads
    EXPECT_EQ(search->received.value(QStringLiteral("qureyType")), QVariant(2));
    EXPECT_TRUE(mainWindow()->isEnabled());

    // Open already: the same window comes to the front with the new preset.
    click("Label3");
    // A click while the search is open reuses that window and hands it the new preset.
    EXPECT_EQ(standIn(WindowName::ResultSearch), search);
    EXPECT_EQ(search->received.value(QStringLiteral("qureyType")), QVariant(1));

    // The menu sets no preset: a new result search finds the last one.
    search->close();
    EXPECT_FALSE(standIn(WindowName::ResultSearch));
    click("Label5");
    standIn(WindowName::ResultSearch)->close();
    // The menu item passes no arguments, so the registry hands over the kept ones, which is 3 from
    // the last Label5 click. This time the window opens modal.
    trigger(QStringLiteral("mnujgcx"));
    search = standIn(WindowName::ResultSearch);
    ASSERT_TRUE(search);
    EXPECT_EQ(search->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(search->received.value(QStringLiteral("qureyType")), QVariant(3));
}

// Both photographing items warn and open nothing while no class is enabled. Once one is, they open
// the Desk window modal with the enabled class codes as "sessions".
TEST_F(MainWindowTest, EntrancePhotographingHandsTheEnabledSessions)
{
    registerStandIns();
    showMain();
    exec(QStringLiteral("INSERT INTO class(cls_no, cls_enable) VALUES('1010101', 0), ('1010102', 0)"));

    for (const char* item : {"mnurcbz", "rcpz"}) {
        MessageBox::clearShown();
        trigger(QString::fromLatin1(item));
        const auto shown = MessageBox::shown();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].text, QStringLiteral("请首先开启要拍照的场次！"));
        EXPECT_EQ(shown[0].icon, MessageBox::Icon::Warning);
        EXPECT_EQ(shown[0].title, QStringLiteral("Tolvarin"));
        EXPECT_FALSE(standIn(WindowName::Desk));
    }

    exec(QStringLiteral("UPDATE class SET cls_enable=1 WHERE cls_no='1010101'"));
    MessageBox::clearShown();
    trigger(QStringLiteral("rcpz"));
    StandIn* desk = standIn(WindowName::Desk);
    ASSERT_TRUE(desk);
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    EXPECT_EQ(desk->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(desk->received.value(QStringLiteral("sessions")).toStringList(), QStringList{"1010101"});
    desk->close();

    // Codes travel as they are, in code order, whatever they hold.
    exec(QStringLiteral("INSERT INTO class(cls_no, cls_enable) VALUES('0909''01', -1)"));
    trigger(QStringLiteral("mnurcbz"));
    // The Desk window was closed earlier, so this is a new window with a fresh hand-over.
    ASSERT_TRUE(standIn(WindowName::Desk));
    EXPECT_EQ(standIn(WindowName::Desk)->received.value(QStringLiteral("sessions")).toStringList(),
              (QStringList{"0909'01", "1010101"}));
}

TEST_F(MainWindowTest, ExitNoKeepsTheWindowsAndYesEndsTheRun)
{
    registerStandIns();
    FrmMain* main = showMain();
    trigger(QStringLiteral("mnusjql"));
    // The guard becomes null if the window is deleted.
    QPointer<QWidget> cleanup = context->windows.find(QStringLiteral("frmClear"));
    ASSERT_TRUE(cleanup);

    for (const char* item : {"mnutcxt", "tcxt"}) {
        MessageBox::clearShown();
        // Scripts the answer to the next question box, so the prompt does not block.
        MessageBox::queueAnswer(MessageBox::No);
        trigger(QString::fromLatin1(item));
        const auto shown = MessageBox::shown();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].text, QStringLiteral("您真的要退出系统吗?"));
        EXPECT_EQ(shown[0].buttons, MessageBox::Buttons(MessageBox::Yes | MessageBox::No));
        EXPECT_EQ(shown[0].icon, MessageBox::Icon::Information);
        EXPECT_TRUE(main->isVisible());
        EXPECT_TRUE(cleanup && cleanup->isVisible());
        EXPECT_EQ(mainWindow(), main);
    }
    EXPECT_TRUE(endedWith.isEmpty());

    // Closing the main window asks the same question. Yes ends the run with code 0 and drops the
    // main window from the registry.
    MessageBox::queueAnswer(MessageBox::Yes);
    main->close();
    EXPECT_EQ(endedWith, QList<int>{0});
    EXPECT_FALSE(mainWindow());
}

// Items are enabled only when the window they open is registered and the rights allow them, and
// both are checked each time enabledItems reads.
TEST_F(MainWindowTest, ItemsOfMissingWindowsStayOffUntilRegistered)
{
    FrmMain* main = showMain();
    // Only the shell's own windows exist: re-login, about and exit.
    EXPECT_EQ(enabledItems(), (QSet<QString>{"mnuReLogin", "mnugy", "mnutcxt", "tcxt"}));

    registerStandIn(QStringLiteral("frmImport"));
    // Registering the import window enables both of its items at once: the menu item and the
    // toolbar button.
    EXPECT_TRUE(enabledItems().contains(QStringLiteral("mnuimportstu")));
    EXPECT_TRUE(enabledItems().contains(QStringLiteral("drsj")));

    // A right still rules over a registered window.
    main->applyRights({false, true, true, false});
    EXPECT_FALSE(enabledItems().contains(QStringLiteral("drsj")));

    // The photo import, maintenance and merge items are shown, off until
    // their windows exist; help stays hidden (there is no help viewer).
    const auto action = [main](const char* name) { return main->findChild<QAction*>(QString::fromLatin1(name)); };
    for (const char* name : {"mnusjwh", "mnuimportpic", "mnusjhb"}) {
        EXPECT_TRUE(action(name)->isVisible()) << name;
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    }
    registerStandIns();
    EXPECT_TRUE(action("mnusjwh")->isEnabled());
    EXPECT_FALSE(action("mnusjhb")->isEnabled()); // management right
    EXPECT_FALSE(action("mnuhelp")->isVisible());
    EXPECT_FALSE(action("mnuhelp")->isEnabled());

    trigger(QStringLiteral("mnugy"));
    QWidget* about = context->windows.find(WindowName::About);
    ASSERT_TRUE(about);
    EXPECT_EQ(about->windowModality(), Qt::ApplicationModal);
}

// Desk is skipped because it opens only when a class is enabled, and Main because it is already
// open. Each window is closed so the next item builds its own.
TEST_F(MainWindowTest, EveryItemOpensItsWindowAsModalOrModeless)
{
    registerStandIns();
    showMain();
    for (const MainWindowItem& item : mainWindowItems()) {
        if (item.window.isEmpty() || item.window == WindowName::Desk || item.window == WindowName::Main)
            continue;
        SCOPED_TRACE(item.name.toStdString());
        trigger(item.name);
        QWidget* opened = context->windows.find(item.window);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(opened->isVisible());
        EXPECT_EQ(opened->windowModality(), item.modal ? Qt::ApplicationModal : Qt::NonModal);
        opened->close();
    }
}

TEST_F(MainWindowTest, HeadCountFrameFollowsTheRightEdge)
{
    FrmMain* main = showMain();
    auto* frame = main->findChild<QFrame*>(QStringLiteral("Frame1"));
    for (int width : {1200, 900}) {
        main->resize(width, 600);
        // The frame keeps a fixed 489-pixel gap to the right edge: x is 711 at width 1200 and 411
        // at width 900.
        EXPECT_EQ(frame->x(), main->width() - 489);
    }
}

TEST_F(MainWindowTest, StatusBarCarriesWelcomeDateAndOperator)
{
    FrmMain* main = showMain();
    // Sets the operator caption the way a login does.
    main->setOperatorName(QStringLiteral("李强"));
    EXPECT_EQ(main->findChild<QLabel*>(QStringLiteral("StatusBar1Panel1"))->text(),
              QStringLiteral("欢迎使用Sitecamora！"));
    // The second panel only has to hold some text.
    EXPECT_FALSE(main->findChild<QLabel*>(QStringLiteral("StatusBar1Panel2"))->text().isEmpty());
    EXPECT_EQ(main->findChild<QLabel*>(QStringLiteral("staczy"))->text(), QStringLiteral("操作员：李强"));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Tolvarin"));
}

} // namespace
