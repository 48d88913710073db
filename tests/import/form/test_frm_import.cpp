/*
 * Drives the candidate import form, its folder picker and the photo lookup window through their
 * named child controls, and checks what they show and write. Each test builds a program folder
 * from the fixture, and the windows are created on that folder's database context. Answers to file
 * dialogs and message boxes are queued before the click that asks for them. The picker is modal,
 * so a zero-delay timer that fires inside its loop drives it. Outcomes are read back as the texts
 * of the message boxes shown, the tables through the fixture, and the files copied under the
 * picture folder.
 */
#include "import/import_fixture.h"

#include "import/AccessRowSource.h"
#include "import/CandidateListImport.h"
#include "import/ImportView.h"

#include "import/ui/FrmImport.h"
#include "import/ui/Frmimportpic.h"
#include "import/ui/Frmselectfolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>

using namespace importer;
using core::MessageBox;

namespace {

template <typename T>
T* control(QWidget& form, const char* name)
{
    // Looks the control up by object name anywhere under the form; a miss records a test failure
    // that carries the name, so a renamed control is reported as such.
    T* widget = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Picks folder in the folder picker that the next modal loop shows; fails
// when the pick leaves the picker open (it is then closed, so that the test
// goes on).
void pickFolderWhenShown(const QString& folder)
{
    // A zero-delay timer fires only once an event loop runs, here the picker's modal loop started
    // by the caller's next click, so this must be called just before that click.
    QTimer::singleShot(0, [folder] {
        auto* picker = qobject_cast<Frmselectfolder*>(QApplication::activeModalWidget());
        // ASSERT_NE inside the lambda only leaves the lambda; the failure is still recorded
        // against the running test.
        ASSERT_NE(picker, nullptr);
        auto* tree = picker->findChild<QTreeView*>(QStringLiteral("Dir1"));
        auto* model = qobject_cast<QFileSystemModel*>(tree->model());
        // The file system model maps the path to the tree row to highlight; Command1 is the button
        // that accepts the highlighted folder, as the Frmselectfolder tests below check.
        tree->setCurrentIndex(model->index(folder));
        picker->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        EXPECT_FALSE(picker->isVisible()) << "the picker stayed open";
        if (picker->isVisible())
            picker->reject();
    });
}

// Runs the events queued so far, and any they queue in turn, so that a check
// after it sees what they did.
void runQueuedEvents()
{
    bool reached = false;
    // A zero-delay timer is queued behind the events already posted, so once it has fired those
    // have run; the wait gives up after 5 s.
    QTimer::singleShot(0, [&reached] { reached = true; });
    ASSERT_TRUE(QTest::qWaitFor([&reached] { return reached; }, 5000));
    // Flushes events that were posted while the earlier ones ran, such as work they queued in
    // turn.
    QCoreApplication::sendPostedEvents();
}

QStringList texts()
{
    QStringList list;
    // Texts of every message box recorded since the last clearShown, in the order they were shown.
    for (const MessageBox::Shown& shown : MessageBox::shown())
        list.append(shown.text);
    return list;
}

class FrmImportTest : public ::testing::Test {
protected:
    // Each test starts with a fresh form over the fixture's folder, so the form reads the exam
    // table as the fixture left it.
    void SetUp() override { form = std::make_unique<FrmImport>(*folder.context); }

    void chooseList(const QString& path)
    {
        // The answer is queued before the click, so the file dialog the browse button opens
        // returns this path without waiting for input.
        core::FileDialog::queueAnswer(path);
        control<QPushButton>(*form, "cmdBrow1")->click();
    }

    void choosePhotos(const QString& folderPath)
    {
        pickFolderWhenShown(folderPath);
        control<QPushButton>(*form, "cmdBrow2")->click();
    }

    void setText(const char* box, const QString& text) { control<QLineEdit>(*form, box)->setText(text); }
    void setChecked(const char* box, bool checked) { control<QCheckBox>(*form, box)->setChecked(checked); }

    void load(const QList<MessageBox::Button>& answers = {})
    {
        // Clearing first makes texts() hold only this run's messages; queued answers are used in
        // the order the questions come, and runs with none queued still go past both questions in
        // the tests below.
        MessageBox::clearShown();
        for (MessageBox::Button answer : answers)
            MessageBox::queueAnswer(answer);
        control<QPushButton>(*form, "cmdLoad")->click();
    }

    core::ScriptedDialogs dialogs;
    importtest::ProgramFolder folder;
    // Declared last, so it is destroyed first, before the folder whose context it was built on.
    std::unique_ptr<FrmImport> form;
};

TEST_F(FrmImportTest, OpensWithItsDefaults)
{
    EXPECT_EQ(form->objectName(), QStringLiteral("frmImport"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral(" 导入考生"));
    EXPECT_TRUE(control<QCheckBox>(*form, "chkDb")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(*form, "chkPic")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(*form, "chkReset")->isChecked());
    EXPECT_EQ(control<QLineEdit>(*form, "txtClsMin")->text(), QStringLiteral("1"));
    EXPECT_EQ(control<QLineEdit>(*form, "txtClsMax")->text(), QStringLiteral("1"));
    EXPECT_EQ(control<QLineEdit>(*form, "txtSeatMin")->text(), QStringLiteral("1"));
    EXPECT_EQ(control<QLineEdit>(*form, "txtSeatMax")->text(), QStringLiteral("100"));
    // The path boxes are filled through their buttons: read-only, greyed
    // unlike an editable box, and still selectable.
    const QColor editableBase = control<QLineEdit>(*form, "txtSeatMax")->palette().color(QPalette::Base);
    for (const char* name : {"txtBrow1", "txtBrow2"}) {
        auto* box = control<QLineEdit>(*form, name);
        EXPECT_TRUE(box->isReadOnly()) << name;
        EXPECT_TRUE(box->isEnabled()) << name;
        EXPECT_NE(box->focusPolicy(), Qt::NoFocus) << name;
        EXPECT_NE(box->palette().color(QPalette::Base), editableBase) << name;
        // The read-only path boxes take the window colour as their base, which differs from the
        // base of an editable box such as txtSeatMax.
        EXPECT_EQ(box->palette().color(QPalette::Base), box->palette().color(QPalette::Window)) << name;
    }
    EXPECT_TRUE(control<QPlainTextEdit>(*form, "txtInfo")->isReadOnly());
    EXPECT_EQ(control<QPushButton>(*form, "cmdLoad")->text(), QStringLiteral("导入(&I)"));
    EXPECT_EQ(control<QPushButton>(*form, "cmdUploadData")->text(), QStringLiteral("上报考生数据(&U)"));
    EXPECT_EQ(control<QPushButton>(*form, "cmdClose")->text(), QStringLiteral("关闭(&C)"));

    // The exams in table order; the last with status 1 is chosen.
    auto* exams = control<QComboBox>(*form, "CmbExam");
    // The fixture's exam 0801 is inserted last, so it sits at index 2 and, having status 0, is not
    // chosen.
    ASSERT_EQ(exams->count(), 3);
    EXPECT_EQ(exams->itemText(2), QStringLiteral("[0801]2008年上半年考试"));
    EXPECT_EQ(exams->currentText(), QStringLiteral("[2026A]2026年上半年全国计算机等级考试"));

    // Unticking chkDb disables the list button and the range frame Frame3; chkPic governs only the
    // photo button, so re-ticking chkDb enables the seat box again while chkPic stays off.
    setChecked("chkDb", false);
    EXPECT_FALSE(control<QPushButton>(*form, "cmdBrow1")->isEnabled());
    EXPECT_FALSE(control<QGroupBox>(*form, "Frame3")->isEnabled());
    setChecked("chkPic", false);
    EXPECT_FALSE(control<QPushButton>(*form, "cmdBrow2")->isEnabled());
    setChecked("chkDb", true);
    EXPECT_TRUE(control<QLineEdit>(*form, "txtSeatMax")->isEnabled());
}

TEST_F(FrmImportTest, NoExamWithStatusOneChoosesTheFirst)
{
    // The statuses are changed before a second form is built, because the form from SetUp has
    // already read the table.
    folder.exec(QStringLiteral("UPDATE exam SET exm_status=0"));
    FrmImport second(*folder.context);
    EXPECT_EQ(control<QComboBox>(second, "CmbExam")->currentIndex(), 0);
}

TEST_F(FrmImportTest, ChecksTheEntriesInTheirOrder)
{
    struct Case {
        const char* name;
        std::function<void()> enter;
        QStringList messages;
    };
    const QString list = importtest::listPath(QStringLiteral("student.mdb"));
    const QString exam = QStringLiteral("是否要将考生数据导入到[2026年上半年全国计算机等级考试]中");
    const QString sure = QStringLiteral("您确定要导入考生数据包吗？");
    // A list chosen and no photos: the checks of the list import come next.
    const auto ready = [&] {
        chooseList(list);
        setChecked("chkPic", false);
    };
    // One message means an entry check stopped the run before the two questions; more means the
    // questions came first and the last text is the check that failed.
    const QList<Case> cases = {
        {"no list", [] {}, {"请选择要导入的考生数据文件！"}},
        {"no photo folder", [&] { chooseList(list); }, {"请选择要导入的考生照片所在文件夹！"}},
        {"missing list",
         [&] {
             chooseList(folder.dir.filePath("none.mdb"));
             setChecked("chkPic", false);
         },
         {exam, sure, "导入的数据文件不存在！"}},
        {"session not a number, before the seats",
         [&] {
             // Both the session and the seat boxes hold text; the session check is reported first.
             ready();
             setText("txtClsMax", "x");
             setText("txtSeatMin", "y");
         },
         {exam, sure, "输入的场次号范围不是数值！"}},
        {"seat not a number",
         [&] {
             ready();
             setText("txtSeatMin", "y");
         },
         {exam, sure, "输入的座位号范围不是数值！"}},
        {"seats reversed, before the sessions",
         [&] {
             // Both ranges are reversed; unlike the number checks, the seat range is reported
             // before the session range.
             ready();
             setText("txtSeatMin", "5");
             setText("txtSeatMax", "4");
             setText("txtClsMin", "3");
             setText("txtClsMax", "2");
         },
         {exam, sure, "座位号2必须大于等于座位号1"}},
        {"sessions reversed",
         [&] {
             ready();
             setText("txtClsMin", "3");
             setText("txtClsMax", "2");
         },
         {exam, sure, "场次号2必须大于等于场次号1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh form per case, so entries from the previous case do not carry over.
        form = std::make_unique<FrmImport>(*folder.context);
        c.enter();
        load();
        EXPECT_EQ(texts(), c.messages);
        const MessageBox::Shown last = MessageBox::shown().last();
        // A lone message is a warning; a failure after the questions is shown as critical. Each
        // carries the title Tolvarin.
        EXPECT_EQ(last.icon, c.messages.size() == 1 ? MessageBox::Icon::Warning : MessageBox::Icon::Critical);
        EXPECT_EQ(last.title, QStringLiteral("Tolvarin"));
    }
    // The dump is empty, so no failing case wrote a class or student row.
    EXPECT_EQ(folder.dump(), QString());

    // Equal seat bounds are accepted: the run reaches the count question.
    form = std::make_unique<FrmImport>(*folder.context);
    chooseList(list);
    setChecked("chkPic", false);
    setText("txtClsMax", "2");
    setText("txtSeatMin", "5");
    setText("txtSeatMax", "5");
    // Yes to the exam and confirmation questions, No to the count question: the run ends with the
    // termination notice, titled Candcamora, and writes nothing.
    load({MessageBox::Yes, MessageBox::Yes, MessageBox::No});
    EXPECT_EQ(texts(), (QStringList{exam, sure, "共找到1名考生，是否继续导入考生？", "导入过程终止！"}));
    EXPECT_EQ(MessageBox::shown().last().title, QStringLiteral("Candcamora"));
    EXPECT_EQ(folder.dump(), QString());
}

TEST_F(FrmImportTest, ImportsAListAndItsPhotos)
{
    for (const char* name : {"student.mdb", "student.dbf"}) {
        SCOPED_TRACE(name);
        // Both list formats run against one folder, so reset empties the tables and the picture
        // folder is removed so photos are counted afresh.
        folder.reset(QStringLiteral("K1"));
        QDir(folder.tree.picDir()).removeRecursively();
        form = std::make_unique<FrmImport>(*folder.context);
        // Index 2 is the fixture's exam 0801, whose name appears in the first question.
        control<QComboBox>(*form, "CmbExam")->setCurrentIndex(2);
        chooseList(importtest::listPath(QString::fromUtf8(name)));
        choosePhotos(importtest::photosFolder());
        // The picker's text keeps the final separator that photosFolder already ends with.
        EXPECT_EQ(control<QLineEdit>(*form, "txtBrow2")->text(), importtest::photosFolder());
        setText("txtClsMax", "2");
        setText("txtSeatMax", "30");

        load();
        const QString log =
            QStringLiteral("共导入7名考生！\r\n找不到考生0101006的照片——0101006.jpg\r\n共导入6张照片！\r\n");
        // Of 8 candidates found, 7 are imported; the log names the candidate whose photo file is
        // missing and counts the 6 photos copied.
        EXPECT_EQ(texts(),
                  (QStringList{"是否要将考生数据导入到[2008年上半年考试]中", "您确定要导入考生数据包吗？",
                               "共找到8名考生，是否继续导入考生？", "数据导入完毕！\r\n" + log,
                               "如果要使用网络版，请点击“上报考生数据”按钮上传考生报名数据"}));
        // The info box shows the same log with line feeds only.
        EXPECT_EQ(control<QPlainTextEdit>(*form, "txtInfo")->toPlainText(), QString(log).remove(u'\r'));
        // Six candidates of exam 0801 are marked with a photo, and the photos are copied into
        // folders under the picture tree.
        EXPECT_EQ(folder.column(QStringLiteral("SELECT count(*) FROM student WHERE exm_no='0801' AND PhotoMark<>''")),
                  QStringList{"6"});
        EXPECT_TRUE(QFile::exists(folder.tree.picDir() + QStringLiteral("/B02/0102001.jpg")));
        EXPECT_TRUE(control<QPushButton>(*form, "cmdLoad")->isEnabled());
    }
}

TEST_F(FrmImportTest, OnlyPhotosStillAsksBothQuestions)
{
    // A candidate whose photo name is already in the table gives the photo-only run something to
    // match.
    folder.exec(QStringLiteral("INSERT INTO student (stu_no, stu_pic, stu_seat) VALUES ('0101001', '0101001.jpg', 1)"));
    setChecked("chkDb", false);
    choosePhotos(importtest::photosFolder());
    load();
    // Two questions, the completion text at index 2, and one closing message.
    ASSERT_EQ(MessageBox::shown().size(), 4);
    EXPECT_EQ(texts().at(2), QStringLiteral("数据导入完毕！\r\n共导入1张照片！\r\n"));

    // Neither box: the questions, then the closing messages with an empty log.
    setChecked("chkPic", false);
    // With neither box ticked the run still shows the questions and completes with an empty log.
    load();
    EXPECT_EQ(texts().mid(2, 1), QStringList{"数据导入完毕！\r\n"});
}

TEST_F(FrmImportTest, TheEndingDecidesTheSourceWhateverItsCase)
{
    QTemporaryDir lists;
    const QString upper = lists.filePath(QStringLiteral("STUDENT.MDB"));
    // The upper-case .MDB copy is still read as an Access list, and with sessions 1 to 2 and seats
    // 1 to 30 seven candidates land.
    ASSERT_TRUE(QFile::copy(importtest::listPath(QStringLiteral("student.mdb")), upper));
    setChecked("chkPic", false);
    setText("txtClsMax", "2");
    setText("txtSeatMax", "30");
    chooseList(upper);
    load();
    EXPECT_EQ(folder.column(QStringLiteral("SELECT count(*) FROM student")), QStringList{"7"});

    // A file that only carries the ending of a workbook gives its failure text.
    const QString workbook = lists.filePath(QStringLiteral("student.xls"));
    // The file holds plain text but ends in .xls, so the workbook source is chosen and its failure
    // text mentions Excel.
    testsupport::writeFile(workbook, "workbook");
    chooseList(workbook);
    load();
    // The same form is reused, so chkPic and the ranges stay as set; three messages: the two
    // questions and the failure warning.
    ASSERT_EQ(MessageBox::shown().size(), 3);
    EXPECT_TRUE(texts().last().startsWith(QStringLiteral("数据导入失败:")));
    EXPECT_TRUE(texts().last().contains(QStringLiteral("Excel")));
    EXPECT_EQ(MessageBox::shown().last().title, QStringLiteral("Candcamora"));
    EXPECT_EQ(MessageBox::shown().last().icon, MessageBox::Icon::Warning);
}

TEST_F(FrmImportTest, TheFormIsLockedWhileARunIsUnderWay)
{
    chooseList(importtest::listPath(QStringLiteral("student.dbf")));
    setChecked("chkPic", false);
    bool checked = false;
    // Runs inside the import's event processing.
    QTimer::singleShot(0, [&] {
        checked = true;
        EXPECT_TRUE(form->running());
        EXPECT_FALSE(control<QPushButton>(*form, "cmdLoad")->isEnabled());
        EXPECT_FALSE(control<QPushButton>(*form, "cmdClose")->isEnabled());
        EXPECT_FALSE(control<QLineEdit>(*form, "txtSeatMax")->isEnabled());
        // close() returns false: the form refuses to close while a run is under way.
        EXPECT_FALSE(form->close());
        auto* progress = form->findChild<QWidget*>(QStringLiteral("frmProgressBar"));
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->isVisible());
        EXPECT_TRUE(progress->isEnabled());
    });
    load();
    // Nothing between load() and this check processes events, so a true flag shows the lambda ran
    // during the run.
    EXPECT_TRUE(checked);
    EXPECT_FALSE(form->running());
    EXPECT_TRUE(control<QPushButton>(*form, "cmdLoad")->isEnabled());
    EXPECT_TRUE(control<QLineEdit>(*form, "txtSeatMax")->isEnabled());
    // The progress window is gone, not merely hidden, once the run ends.
    EXPECT_EQ(form->findChild<QWidget*>(QStringLiteral("frmProgressBar")), nullptr);
}

TEST(Frmselectfolder, WritesTheHighlightedFolderWithAFinalSeparator)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("photos/A01"));
    QLineEdit box(QStringLiteral("before"));
    struct Case {
        QString highlighted;
        QString expected;
    };
    // A folder gets a final separator appended; the root already ends in one and is written
    // unchanged.
    const QList<Case> cases = {
        {dir.filePath(QStringLiteral("photos/A01")), dir.filePath(QStringLiteral("photos/A01/"))},
        {QStringLiteral("/"), QStringLiteral("/")},
    };
    for (const Case& c : cases) {
        // A fresh picker per case, each given the same box to write into and the folder to open
        // at.
        Frmselectfolder picker(&box, dir.path());
        EXPECT_EQ(picker.windowTitle(), QStringLiteral("选择文件夹"));
        auto* tree = picker.findChild<QTreeView*>(QStringLiteral("Dir1"));
        tree->setCurrentIndex(qobject_cast<QFileSystemModel*>(tree->model())->index(c.highlighted));
        picker.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        EXPECT_EQ(box.text(), c.expected);
        EXPECT_EQ(picker.result(), QDialog::Accepted);
    }

    // Command2 cancels: the box keeps the root written by the last case and the dialog result is
    // Rejected.
    Frmselectfolder cancelled(&box, dir.path());
    cancelled.findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    EXPECT_EQ(box.text(), QStringLiteral("/"));
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

// The photo lookup window: the picker fills Text1 only, the file dialog
// Text2, and the import runs from Command1.
TEST(Frmimportpic, PicksTheFolderAndImportsThroughTheLookup)
{
    core::ScriptedDialogs dialogs;
    importtest::ProgramFolder folder;
    AccessRowSource source(importtest::listPath(QStringLiteral("student.mdb")));
    HeadlessImportView view;
    // Seeds the candidates the lookup matches photos against, by running the list import directly
    // into exam 0801; an empty string is success.
    ASSERT_EQ(CandidateListImport(folder.db(), view).run(source, {{1, 30, 1, 2}, QStringLiteral("0801"), false}),
              QString());
    // An import form exists alongside, so the test shows the picker writes only to the lookup
    // window's Text1.
    FrmImport importForm(*folder.context);
    Frmimportpic form(*folder.context);
    EXPECT_EQ(form.objectName(), QStringLiteral("Frmimportpic"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("导入考生照片"));

    // The picker is given the folder without its final slash, yet Text1 ends with one, since the
    // picker appends it.
    pickFolderWhenShown(QDir::cleanPath(importtest::photosFolder()));
    control<QPushButton>(form, "Command2")->click();
    EXPECT_EQ(control<QLineEdit>(form, "Text1")->text(), importtest::photosFolder());
    EXPECT_EQ(control<QLineEdit>(importForm, "txtBrow2")->text(), QString());

    core::FileDialog::queueAnswer(importtest::listPath(QStringLiteral("ksxx.mdb")));
    control<QPushButton>(form, "Command4")->click();
    EXPECT_EQ(core::FileDialog::shown().last().filter, QStringLiteral("Access Files(*.mdb)"));
    control<QPushButton>(form, "Command4")->click(); // cancelled: the name stays
    EXPECT_EQ(control<QLineEdit>(form, "Text2")->text(), importtest::listPath(QStringLiteral("ksxx.mdb")));

    MessageBox::clearShown();
    // Command1 runs the photo import; its summary is the last message, and afterwards the button
    // is enabled again and no progress window is left.
    control<QPushButton>(form, "Command1")->click();
    EXPECT_EQ(texts().last(), QStringLiteral("考生7个，共导入照片5张！"));
    EXPECT_TRUE(QFileInfo::exists(folder.tree.picDir() + QStringLiteral("/A01/320105200611200457.jpg")));
    EXPECT_TRUE(control<QPushButton>(form, "Command1")->isEnabled());
    EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("frmProgressBar")), nullptr);
}

// The picker opens at the folder already in the box, else at the program
// folder, and shows it highlighted once the tree has read its parents.
TEST(Frmselectfolder, OpensAtTheBoxsFolderElseTheFallback)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("photos/A01"));
    const QString program = QDir::cleanPath(dir.filePath(QStringLiteral("photos")));
    const QString inBox = QDir::cleanPath(dir.filePath(QStringLiteral("photos/A01")));
    struct Case {
        QString boxText;
        QString expected;
    };
    // The box text is trimmed of spaces and of a final slash before use; a folder that does not
    // exist and an empty box both fall back to the folder given to the picker.
    const QList<Case> cases = {
        {inBox + QStringLiteral("/"), inBox},
        {QStringLiteral(" ") + inBox + QStringLiteral(" "), inBox},
        {dir.filePath(QStringLiteral("gone/")), program},
        {QString(), program},
    };
    for (const Case& c : cases) {
        QLineEdit box(c.boxText);
        Frmselectfolder picker(&box, program);
        // currentFolder() is known at once; the tree's highlight follows only after the file
        // system model has loaded the parents, hence the wait.
        EXPECT_EQ(picker.currentFolder(), c.expected) << c.boxText.toStdString();
        auto* tree = picker.findChild<QTreeView*>(QStringLiteral("Dir1"));
        auto* model = qobject_cast<QFileSystemModel*>(tree->model());
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->filePath(tree->currentIndex()) == c.expected; }, 5000))
            << c.boxText.toStdString();
    }
}

// The highlighted folder stays in sight while the tree reads and sorts the
// folders above it, also ones that appear after the picker opened, until the
// operator scrolls the tree himself.
TEST(Frmselectfolder, KeepsTheOpenedFolderInSight)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("photos/A01"));
    const QString program = QDir::cleanPath(dir.filePath(QStringLiteral("photos")));
    QLineEdit box;
    Frmselectfolder picker(&box, program);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    auto* tree = picker.findChild<QTreeView*>(QStringLiteral("Dir1"));
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    // In sight means the tree's current row is the program folder and its rectangle lies wholly
    // inside the viewport.
    const auto inSight = [&] {
        const QModelIndex current = tree->currentIndex();
        return model->filePath(current) == program && tree->viewport()->rect().contains(tree->visualRect(current));
    };
    ASSERT_TRUE(QTest::qWaitFor(inSight, 5000));

    // Folders sorted above it push it down, once the model has sorted them
    // in; what the picker does about it is queued behind that.
    for (int index = 0; index < 60; ++index)
        QDir(dir.path()).mkpath(QStringLiteral("a%1").arg(index, 2, 10, QLatin1Char('0')));
    // a00 to a59 sort before photos, so once the model has taken them in its row under the parent
    // becomes 60; b00 later makes it 61.
    const auto sortedAt = [&](int row) {
        return QTest::qWaitFor([&] { return model->index(program).row() == row; }, 5000);
    };
    ASSERT_TRUE(sortedAt(60));
    // Lets the picker's queued re-scroll run before sight is checked.
    runQueuedEvents();
    EXPECT_TRUE(inSight());

    // Once the operator scrolls, the tree stays where he put it.
    tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    // The position the operator left; adding a folder that sorts above must not change it.
    const int scrolled = tree->verticalScrollBar()->value();
    QDir(dir.path()).mkpath(QStringLiteral("b00"));
    ASSERT_TRUE(sortedAt(61));
    runQueuedEvents();
    EXPECT_EQ(tree->verticalScrollBar()->value(), scrolled);
}

} // namespace
