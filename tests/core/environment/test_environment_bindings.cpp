/*
 * Checks the widget bindings of recordsets. GridBinding shows a recordset's rows in a table view
 * and keeps the view's current row and the recordset's position in step in both directions.
 * FieldBinding shows one field of the current row in a label or text box and writes edits back to
 * the row. Each test starts with candidates S1 to S3 of session 01, seated 1 to 3. The tests drive
 * the widgets with simulated mouse and key events, which is why the grid test shows its view
 * before clicking.
 */
#include "core/environment/environment_fixture.h"

#include "core/environment/ui/FieldBinding.h"
#include "core/environment/ui/GridBinding.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>

using core::env::FieldBinding;
using core::env::GridBinding;
using core::env::Recordset;

namespace {

class BindingTest : public EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        addStudent(QStringLiteral("S1"), QStringLiteral("01"), QStringLiteral("甲"));
        addStudent(QStringLiteral("S2"), QStringLiteral("01"), QStringLiteral("乙"));
        addStudent(QStringLiteral("S3"), QStringLiteral("01"), QStringLiteral("丙"));
        // Each seat number is taken from the digits after the first character, so S2 gets seat 2.
        // This gives the grid a numeric column.
        ASSERT_TRUE(db().exec(QStringLiteral("UPDATE student SET stu_seat=CAST(substr(stu_no,2) AS INTEGER)")));
    }

    Recordset& openCandidates(const QString& clsNo = QStringLiteral("01"))
    {
        Recordset& rs = env->rsComxzks();
        // The recordset is closed first, because an open recordset refuses a new open.
        rs.close();
        // EXPECT is used rather than ASSERT because the function must still return a reference.
        EXPECT_TRUE(rs.open(QStringLiteral("select * from student where cls_no=? order by stu_no"), {clsNo}));
        return rs;
    }

    static QStringList shownColumn(const QAbstractItemModel* model, int column)
    {
        QStringList values;
        for (int row = 0; row < model->rowCount(); ++row)
            values.append(model->index(row, column).data().toString());
        return values;
    }

    static void click(QTableView& view, int row)
    {
        // Clicks the centre of the row's first cell. An invalid rectangle means the row is not
        // laid out, for example when the view is not shown.
        const QRect cell = view.visualRect(view.model()->index(row, 0));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
    }
};

TEST_F(BindingTest, GridShowsTheRowsAndAClickMovesTheRecordset)
{
    Recordset& rs = openCandidates();
    QTableView view;
    view.resize(400, 300);
    // The verification screen's candidate grid: seat and name.
    GridBinding* binding = GridBinding::bind(
        &view, *env->member(QStringLiteral("comxzks")),
        {{QStringLiteral("stu_seat"), QStringLiteral("座位号")}, {QStringLiteral("STU_NAME"), QStringLiteral("姓名")}});
    // The view must be exposed before visualRect gives usable cells for clicking.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const QAbstractItemModel* model = view.model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("座位号"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    // Columns appear in bind-list order. STU_NAME matches stu_name without regard to case.
    EXPECT_EQ(shownColumn(model, 0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(shownColumn(model, 1), (QStringList{"甲", "乙", "丙"}));
    // Grid row 0 matches recordset position 1.
    EXPECT_EQ(view.currentIndex().row(), 0);

    int moves = 0;
    QObject::connect(&rs, &Recordset::moveComplete, [&] { ++moves; });
    // Grid rows count from 0 and recordset positions from 1, so clicking row 2 moves the recordset
    // to position 3.
    click(view, 2);
    EXPECT_EQ(rs.absolutePosition(), 3);
    EXPECT_EQ(rs.value(QStringLiteral("stu_no")).toString(), QStringLiteral("S3"));
    EXPECT_EQ(moves, 1);
    // Clicking the current row again moves nothing and emits no signal.
    click(view, 2);
    EXPECT_EQ(moves, 1);

    // Moves by code carry the grid along without echoing back.
    ASSERT_TRUE(rs.moveFirst());
    EXPECT_EQ(view.currentIndex().row(), 0);
    EXPECT_EQ(moves, 2);

    // Binding the same again keeps the binding; a re-open refills the grid.
    EXPECT_EQ(GridBinding::bind(&view, rs, binding->model()->columns()), binding);
    addStudent(QStringLiteral("T1"), QStringLiteral("02"), QStringLiteral("丁"));
    // Reopening with session 02 refills the grid with its one row and puts the grid back on row 0.
    openCandidates(QStringLiteral("02"));
    EXPECT_EQ(shownColumn(view.model(), 1), QStringList{"丁"});
    EXPECT_EQ(view.currentIndex().row(), 0);
    rs.close();
    // Closing the recordset empties the grid.
    EXPECT_EQ(view.model()->rowCount(), 0);
}

TEST_F(BindingTest, GridWithoutColumnsShowsEveryField)
{
    addPhoto(1, QStringLiteral("S1"), QStringLiteral("2026-03-01 09:00:00"), QStringLiteral("a.jpg"));
    addPhoto(2, QStringLiteral("S1"), QStringLiteral("2026-03-01 09:05:00"), QStringLiteral("b.jpg"));
    ASSERT_TRUE(env->Comphotorec(QStringLiteral("S1")));
    QTableView view;
    GridBinding::bind(&view, env->rsComphotorec());
    // With no column list, every field is shown under its own name. Comphotorec yields four
    // fields.
    ASSERT_EQ(view.model()->columnCount(), 4);
    EXPECT_EQ(view.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("photo_name"));
    // Photo id 2 is the highest, so b.jpg comes first.
    EXPECT_EQ(shownColumn(view.model(), 1), (QStringList{"b.jpg", "a.jpg"}));

    // Rebinding to another recordset replaces the binding.
    ASSERT_TRUE(env->Comrdjl(QStringLiteral("S1")));
    // An empty caption gives an empty header.
    GridBinding::bind(&view, env->rsComrdjl(), {{QStringLiteral("结果"), QStringLiteral("")}});
    EXPECT_EQ(view.model()->columnCount(), 1);
    EXPECT_EQ(view.model()->headerData(0, Qt::Horizontal).toString(), QString());
    // The earlier binding is replaced rather than kept alongside the new one, so the view has
    // exactly one.
    EXPECT_EQ(view.findChildren<GridBinding*>().size(), 1);
}

TEST_F(BindingTest, BoundControlsFollowTheCurrentRow)
{
    Recordset& rs = openCandidates();
    QLabel label;
    QLineEdit box;
    FieldBinding::bind(&label, rs, QStringLiteral("stu_name"));
    FieldBinding::bind(&box, rs, QStringLiteral("STU_NO"));
    // Bound controls show the current row as soon as they are bound, without any move.
    EXPECT_EQ(label.text(), QStringLiteral("甲"));
    EXPECT_EQ(box.text(), QStringLiteral("S1"));

    ASSERT_TRUE(rs.moveLast());
    EXPECT_EQ(label.text(), QStringLiteral("丙"));
    ASSERT_TRUE(rs.moveNext());
    // At EOF there is no current row, so the label is emptied.
    EXPECT_EQ(label.text(), QString());
    rs.close();
    EXPECT_EQ(box.text(), QString());
    // Clearing the box on close does not count as an edit, so the binding is not dirty.
    EXPECT_FALSE(FieldBinding::of(&box)->isDirty());
}

TEST_F(BindingTest, TextBoxEditReachesTheRowWhenUpdatedOrLeft)
{
    Recordset& rs = openCandidates();
    QPlainTextEdit note; // checkCmt, bound to Explain
    QLineEdit checker;   // Txtshr, bound to user_name
    FieldBinding::bind(&note, rs, QStringLiteral("Explain"));
    FieldBinding::bind(&checker, rs, QStringLiteral("user_name"));

    // Typed, then the row is left: the edit is written with the move.
    note.setFocus();
    // Typing makes a pending edit, which reaches the row when the recordset leaves it.
    QTest::keyClicks(&note, "wears glasses");
    // The move writes S1 and then shows S2, whose Explain is empty.
    ASSERT_TRUE(rs.moveNext());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT Explain FROM student WHERE stu_no='S1'")).toString(),
              QStringLiteral("wears glasses"));
    EXPECT_EQ(note.toPlainText(), QString());

    // Set by code, then the row is updated.
    checker.setText(QStringLiteral("管理员"));
    // Text set by code counts as an edit as well, and update() writes it.
    ASSERT_TRUE(rs.update()) << rs.lastError().toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT user_name FROM student WHERE stu_no='S2'")).toString(),
              QStringLiteral("管理员"));

    // An edit of another column by code leaves what is being typed alone.
    note.setPlainText(QStringLiteral("半句"));
    // Setting another field by code does not redisplay the note, so the half-typed text survives.
    // update() then writes both values.
    ASSERT_TRUE(rs.setValue(QStringLiteral("stu_status"), 0));
    EXPECT_EQ(note.toPlainText(), QStringLiteral("半句"));
    ASSERT_TRUE(rs.update());
    EXPECT_EQ(db().query(QStringLiteral("SELECT stu_status, Explain FROM student WHERE stu_no='S2'"))->values.first(),
              (QVariantList{0, QStringLiteral("半句")}));

    // Showing a row is no edit: walking the rows writes nothing.
    ASSERT_TRUE(rs.moveFirst());
    ASSERT_TRUE(rs.moveLast());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM student WHERE user_name IS NOT NULL")).toInt(), 1);
}

} // namespace
