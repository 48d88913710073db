/*
 * Tests the rule that only one session may be open for camera work, both through SessionRules and
 * through the Frmclass form's grid and buttons. The fixture empties the student table and adds
 * three sessions. open() and openSessions() write and read the cls_enable flag straight in the
 * database, so each case can set its starting state and check the stored result apart from the
 * form. gridRows and selectRow work on the model of the grid found by the object name DataGrid1,
 * so the form must have loaded its rows before they are called.
 */
#include "core/site/SessionRules.h"
#include "core/site/site_fixture.h"
#include "core/site/ui/Frmclass.h"

#include <QAbstractItemModel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace core;

namespace {

class SessionTest : public sitetest::SiteTest {
protected:
    // Sessions A and B with candidates, C without any.
    void SetUp() override
    {
        SiteTest::SetUp();
        // Students are removed before the sessions are added, so candidate counts come only from
        // addSession: 3 for A, 1 for B and none for C, as the list test asserts.
        exec(QStringLiteral("DELETE FROM student"));
        addSession(QStringLiteral("A"), 3);
        addSession(QStringLiteral("B"), 1);
        addSession(QStringLiteral("C"), 0);
    }

    static void open(const QStringList& sessions)
    {
        // Every session is closed before the listed ones are opened, so an empty list leaves none
        // open. Opening at most one listed session keeps clear of the database's refusal of a
        // second open session.
        exec(QStringLiteral("UPDATE class SET cls_enable=0"));
        for (const QString& clsNo : sessions)
            exec(QStringLiteral("UPDATE class SET cls_enable=1 WHERE cls_no=?"), {clsNo});
    }

    static QStringList openSessions()
    {
        // Ordered by cls_no, so comparisons with expected lists such as {"A"} do not depend on the
        // order of the rows.
        return column(QStringLiteral("SELECT cls_no FROM class WHERE cls_enable<>0 ORDER BY cls_no"));
    }

    // The grid's rows as "cls_no|sumnum|允许摄像".
    static QStringList gridRows(Frmclass& form)
    {
        const QAbstractItemModel* model = form.findChild<QTableView*>(QStringLiteral("DataGrid1"))->model();
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells.append(model->index(r, c).data().toString());
            // A closed session A with three candidates gives "A|3|否", the form the count test
            // compares.
            rows.append(cells.join(u'|'));
        }
        return rows;
    }

    static void selectRow(Frmclass& form, const QString& clsNo)
    {
        auto* grid = form.findChild<QTableView*>(QStringLiteral("DataGrid1"));
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            // Rows are matched by the cls_no in column 0, not by position, because the grid leaves
            // out sessions such as C.
            if (grid->model()->index(r, 0).data().toString() == clsNo) {
                grid->setCurrentIndex(grid->model()->index(r, 0));
                return;
            }
        }
        // FAIL() returns only from this helper, so the calling test goes on with no row selected
        // and fails later on its own checks.
        FAIL() << "no row " << clsNo.toStdString();
    }
};

TEST_F(SessionTest, ListCountsCandidatesAndKeepsAnOpenSessionWithoutThem)
{
    SessionRules rules(db());
    auto sessions = rules.sessions();
    ASSERT_TRUE(sessions);
    // Only A and B are listed: C has no candidates and is closed.
    ASSERT_EQ(sessions->size(), 2); // C has no candidates
    for (const SessionRow& row : *sessions) {
        const qint64 count =
            db().scalar(QStringLiteral("SELECT count(*) FROM student WHERE cls_no=?"), {row.clsNo}).toLongLong();
        EXPECT_EQ(row.candidates, count) << row.clsNo.toStdString();
    }
    EXPECT_EQ((*sessions)[0].clsNo, QStringLiteral("A"));
    EXPECT_EQ((*sessions)[0].candidates, 3);

    // A session whose candidates were removed while it was open stays in
    // the list, so that it can be closed.
    open({QStringLiteral("C")});
    // The list is read again after C is opened. It now appears third, marked enabled, with zero
    // candidates.
    sessions = rules.sessions();
    ASSERT_EQ(sessions->size(), 3);
    EXPECT_EQ((*sessions)[2].clsNo, QStringLiteral("C"));
    EXPECT_TRUE((*sessions)[2].enabled);
    EXPECT_EQ((*sessions)[2].candidates, 0);
}

TEST_F(SessionTest, OneSessionAtATimeThroughTheForm)
{
    enum class Action { Allow, Forbid, DoubleClick };
    struct Case {
        QStringList before;
        Action action;
        const char* row;
        bool message;
        QStringList after;
    };
    // Each case gives the sessions open before, the action, the row selected, whether the
    // information box is expected, and the sessions open after. For example, with A open, Allow on
    // B shows the box and leaves only A open. Double-click closes an open row, and with none open
    // it opens the row. Forbid on a closed row changes nothing and shows nothing.
    const QList<Case> cases = {
        {{}, Action::Allow, "A", false, {"A"}},         {{"A"}, Action::Allow, "B", true, {"A"}},
        {{"A"}, Action::Allow, "A", true, {"A"}},       {{}, Action::Forbid, "B", false, {}},
        {{"A"}, Action::Forbid, "B", false, {"A"}},     {{"A"}, Action::Forbid, "A", false, {}},
        {{"A"}, Action::DoubleClick, "A", false, {}},   {{"A"}, Action::DoubleClick, "B", true, {"A"}},
        {{}, Action::DoubleClick, "B", false, {"B"}},   {{"C"}, Action::Forbid, "C", false, {}},
        {{"C"}, Action::DoubleClick, "A", true, {"C"}},
    };
    for (const Case& c : cases) {
        // All cases share one test, so failures are labelled with the starting sessions, the
        // action's number and the row.
        SCOPED_TRACE(testing::Message() << c.before.join(u',').toStdString() << " / " << int(c.action) << " " << c.row);
        open(c.before);
        // Clears boxes recorded by earlier cases, so shown() counts only this case's.
        MessageBox::clearShown();
        // A fresh form for each case reads the state that open() has just stored.
        Frmclass form(context());
        form.show();
        selectRow(form, QString::fromUtf8(c.row));
        switch (c.action) {
        case Action::Allow:
            form.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
            break;
        case Action::Forbid:
            form.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
            break;
        case Action::DoubleClick: {
            auto* grid = form.findChild<QTableView*>(QStringLiteral("DataGrid1"));
            // The window must be exposed before visualRect and the mouse events can reach a real
            // cell.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
            const QRect cell = grid->visualRect(grid->currentIndex());
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            break;
        }
        }
        // The stored flags are checked here, not the grid.
        EXPECT_EQ(openSessions(), c.after);
        const auto shown = MessageBox::shown();
        ASSERT_EQ(shown.size(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(shown[0].title, QStringLiteral("场次管理"));
            EXPECT_EQ(shown[0].text, QStringLiteral("只能允许一个场次进行摄像，请关闭开启的摄像场次。"));
            EXPECT_EQ(shown[0].icon, MessageBox::Icon::Information);
        }
        // The grid was reread and shows the marks as stored.
        for (const QString& line : gridRows(form)) {
            // Column 2 must read 是 exactly for sessions in the expected open list and 否 for all
            // others, which shows the grid was reloaded after the change.
            const QString clsNo = line.section(u'|', 0, 0);
            EXPECT_EQ(line.section(u'|', 2, 2), c.after.contains(clsNo) ? QStringLiteral("是") : QStringLiteral("否"))
                << line.toStdString();
        }
    }
}

TEST_F(SessionTest, FormShowsCountsAndKeepsTheCurrentRowAfterAChange)
{
    Frmclass form(context());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("场次管理"));
    // C is absent because it has no candidates, and both listed sessions start closed.
    EXPECT_EQ(gridRows(form), (QStringList{"A|3|否", "B|1|否"}));
    auto* grid = form.findChild<QTableView*>(QStringLiteral("DataGrid1"));
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("考生人数"));

    selectRow(form, QStringLiteral("B"));
    form.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    EXPECT_EQ(gridRows(form), (QStringList{"A|3|否", "B|1|是"}));
    // The row stays on B, at index 1, although the grid was reloaded after the click.
    EXPECT_EQ(grid->currentIndex().row(), 1);
}

TEST_F(SessionTest, NoCurrentRowDoesNothing)
{
    // With no students, every session is left out of the grid, so the form has no current row for
    // the buttons to act on.
    exec(QStringLiteral("DELETE FROM student"));
    Frmclass form(context());
    EXPECT_TRUE(gridRows(form).isEmpty());
    for (const char* button : {"Command1", "Command2"})
        form.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    EXPECT_TRUE(openSessions().isEmpty());

    SessionRules rules(db());
    // An empty cls_no gives Outcome::Nothing from both allow and toggle.
    EXPECT_EQ(rules.allow(QString()), SessionRules::Outcome::Nothing);
    EXPECT_EQ(rules.toggle(QString(), false), SessionRules::Outcome::Nothing);
}

TEST_F(SessionTest, TheDatabaseRefusesASecondOpenSessionToo)
{
    open({QStringLiteral("A")});
    // The UPDATE bypasses SessionRules, yet it still fails while A is open, so the database itself
    // keeps at most one session open.
    EXPECT_FALSE(db().exec(QStringLiteral("UPDATE class SET cls_enable=1 WHERE cls_no='B'")));
    EXPECT_EQ(openSessions(), QStringList{QStringLiteral("A")});
}

} // namespace
