/*
 * Drives the result windows end to end: the result search, the candidate viewer, the statistics
 * window and the audit query. They are opened through the window registry and clicked with QTest,
 * and message boxes are captured through MessageBox::shown(). Printed reports go through a
 * PdfReportOutput into the fixture's directory, and pdftotext reads them back so pages, headings
 * and totals can be checked as text. Before each test the fixture registers the windows and seeds
 * a session and an exam-site unit. Afterwards it closes every named window, so a window opened by
 * one test does not reach the next.
 */
#include "core/shell/WindowNames.h"
#include "verification/VerificationFixture.h"
#include "verification/WindowTestHelpers.h"

#include "core/photos/ui/FrameBox.h"
#include "core/shell/MainWindowItems.h"
#include "core/shell/ui/FrmMain.h"
#include "core/shell/ui/ShellWindows.h"
#include "verification/PrintedReports.h"
#include "verification/ui/FrmfiguresCogn2.h"
#include "verification/ui/Frmresultsearch.h"
#include "verification/ui/Frmstat.h"
#include "verification/ui/ReportOutput.h"
#include "verification/ui/VerificationWindows.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using core::MessageBox;
using verification::FrmfiguresCogn2;
using verification::Frmresultsearch;
using verification::Frmstat;

namespace {

// The text of a PDF file as pdftotext reads it, laid out as printed.
//
// A CJK font draws some ideographs and the radicals of the same shape with
// one glyph, and the PDF names such a glyph by the radical (生 reads as
// U+2F63): the compatibility form, and the one supplementary radical these
// reports meet, are read back as the ideographs.
QString pdfText(const QString& path)
{
    // Writing to standard output ("-") avoids a second file. A timeout or a nonzero exit returns a
    // marker text that no expectation matches, with pdftotext's error output inside it for the
    // failure message.
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()));
    QString text;
    // NFKC turns each Kangxi radical back into its ideograph; U+2EDA lies outside that block, so
    // it is mapped by hand to U+9875.
    for (const QChar c : QString::fromUtf8(process.readAllStandardOutput())) {
        if (c.unicode() >= 0x2F00 && c.unicode() <= 0x2FDF) // Kangxi radicals
            text += QString(c).normalized(QString::NormalizationForm_KC);
        else
            text += c.unicode() == 0x2EDA ? QChar(0x9875) : c; // 页
    }
    return text;
}

// The pages of a PDF file, as pdftotext separates them.
QStringList pdfPages(const QString& path)
{
    // pdftotext ends each page with a form feed, so splitting leaves one trailing blank piece,
    // which is dropped to make the list length equal the page count.
    QStringList pages = pdfText(path).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Reads one column of the grid's model as display text, row by row; the view must already have a
// model.
QStringList column(const QTableView* grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        texts << grid->model()->index(row, column).data().toString();
    return texts;
}

} // namespace

class ResultWindowsTest : public VerificationFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that context exists before the windows are registered. The
        // unit row supplies the code and name the printed headings are expected to show.
        VerificationFixture::SetUp();
        verification::registerVerificationWindows(context->windows);
        addSession(QStringLiteral("01"));
        exec(QStringLiteral(
            "INSERT INTO unit(examunit_no, examunit_name, examunit_computer_no) VALUES('3201','南京一中','01')"));
    }

    void TearDown() override
    {
        // Closing by registered name also covers windows a test left open; processEvents lets the
        // closing complete before the next test starts.
        for (const char* name : {"Frmrecord", "FrmfiguresCogn2", "Frmresultsearch", "frmQryAuditing", "Frmstat"}) {
            if (QWidget* window = context->windows.find(QString::fromLatin1(name)))
                window->close();
        }
        processEvents();
    }

    // Opens the search through the registry, modal by default. The EXPECT only records a failure
    // and still returns the pointer, so callers assert on it.
    Frmresultsearch* openSearch(bool modal = true, QVariantMap arguments = {})
    {
        auto* w =
            qobject_cast<Frmresultsearch*>(context->windows.open(core::WindowName::ResultSearch, modal, arguments));
        EXPECT_TRUE(w && w->isVisible());
        return w;
    }

    FrmfiguresCogn2* viewer() const
    {
        return qobject_cast<FrmfiguresCogn2*>(context->windows.find(core::WindowName::CandidateViewer));
    }

    QTableView* grid(const QWidget* w) { return child<QTableView>(w, QStringLiteral("DataGrid1")); }

    // Selecting the row and clicking it before the double click puts the current index on that row
    // first; processEvents lets the window the double click opens show.
    void doubleClickRow(QWidget* w, int row)
    {
        QTableView* view = grid(w);
        view->selectRow(row);
        const QPoint point = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, point);
        processEvents();
    }

    // Exam numbers are the session followed by a three-digit index, for example 01001 up to 01045
    // for 45 candidates. Odd indexes get status 0 and even ones status 3, so count/2 candidates
    // are suspected.
    void addNumbered(int count, const QString& clsNo = QStringLiteral("01"))
    {
        for (int i = 1; i <= count; ++i)
            addCandidate({QStringLiteral("%1%2").arg(clsNo).arg(i, 3, 10, QLatin1Char('0')), clsNo,
                          QStringLiteral("考生%1").arg(i), i % 2 ? 0 : 3});
    }

    // Paths under the fixture's directory, so each test writes its own PDFs.
    QString pdfPath(const char* name) const { return dir.path() + QLatin1Char('/') + QString::fromLatin1(name); }
};

TEST_F(ResultWindowsTest, OpenedFromTheMainWindowMenuAndHeadCounts)
{
    // Shell windows are registered only here, since only this test opens the main window.
    core::registerShellWindows(context->windows);
    addCandidate({QStringLiteral("A1"), QStringLiteral("01"), QStringLiteral("甲"), 0});
    addCandidate({QStringLiteral("A2"), QStringLiteral("01"), QStringLiteral("乙"), 3});
    addCandidate({QStringLiteral("A3"), QStringLiteral("01"), QStringLiteral("丙"), 2});

    auto* main = qobject_cast<core::FrmMain*>(context->windows.open(core::WindowName::Main));
    ASSERT_TRUE(main);
    // Even with every right withheld, the four result menu items stay enabled.
    main->applyRights({false, false, false, false});
    for (const char* name : {"mnujgcx", "jgcx", "mnujgtj", "mnuQryAuditing"}) {
        auto* item = main->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_TRUE(item) << name;
        EXPECT_TRUE(item->isEnabled()) << name;
    }

    // The suspected head count opens the list restricted, modeless; the
    // status box stays empty and a search without filters lists everyone.
    QTest::mouseClick(main->findChild<QLabel*>(QStringLiteral("Label4")), Qt::LeftButton);
    auto* search = qobject_cast<Frmresultsearch*>(context->windows.find(core::WindowName::ResultSearch));
    ASSERT_TRUE(search && search->isVisible());
    EXPECT_FALSE(search->isModal());
    EXPECT_EQ(column(grid(search), 0), QStringList{"A2"});
    EXPECT_EQ(child<QComboBox>(search, QStringLiteral("Combo1"))->currentText(), QString());
    EXPECT_EQ(labelText(search, "Label6"), QStringLiteral("1/1"));

    // Another head count while open only brings it to the front.
    QTest::mouseClick(main->findChild<QLabel*>(QStringLiteral("Label3")), Qt::LeftButton);
    EXPECT_EQ(column(grid(search), 0), QStringList{"A2"});
    // Command1 runs the search; with the status box empty, the head count's restriction no longer
    // applies.
    click(search, "Command1");
    EXPECT_EQ(column(grid(search), 0), (QStringList{"A1", "A2", "A3"}));
    EXPECT_EQ(labelText(search, "Label6"), QStringLiteral("1/3"));
    search->close();
    processEvents();

    // The menu opens it modal with the last preset: the normal candidates.
    main->findChild<QAction*>(QStringLiteral("mnujgcx"))->trigger();
    search = qobject_cast<Frmresultsearch*>(context->windows.find(core::WindowName::ResultSearch));
    ASSERT_TRUE(search && search->isModal());
    EXPECT_EQ(column(grid(search), 0), QStringList{"A1"});
    search->close();

    // The statistics and audit windows each open modal from their menu item and are recognised by
    // their captions.
    main->findChild<QAction*>(QStringLiteral("mnujgtj"))->trigger();
    QWidget* stat = context->windows.find(core::WindowName::Statistics);
    ASSERT_TRUE(stat && stat->isModal());
    EXPECT_EQ(stat->windowTitle(), QStringLiteral("考生认证结果统计"));
    stat->close();
    main->findChild<QAction*>(QStringLiteral("mnuQryAuditing"))->trigger();
    QWidget* audit = context->windows.find(QStringLiteral("frmQryAuditing"));
    ASSERT_TRUE(audit && audit->isModal());
    EXPECT_EQ(audit->windowTitle(), QStringLiteral("审核变动查询"));
    audit->close();
    main->deleteLater();
    processEvents();
    // No message box may appear anywhere along this path.
    EXPECT_TRUE(MessageBox::shown().isEmpty());
}

TEST_F(ResultWindowsTest, SearchFiltersBoundsAndEmptyResults)
{
    // A2's name ends in "_", so a literal underscore keyword finds only A2.
    addCandidate({QStringLiteral("A1"), QStringLiteral("01"), QStringLiteral("甲"), 0});
    addCandidate({QStringLiteral("A2"), QStringLiteral("01"), QStringLiteral("乙_"), 4});
    Frmresultsearch* w = openSearch();
    ASSERT_TRUE(w);
    // The defaults are the first session, 01, and bounds from 0 to 100. Neither candidate has a
    // photo, so column 6 reads 0 for both.
    EXPECT_EQ(child<QComboBox>(w, QStringLiteral("DataCombo1"))->itemText(0), QStringLiteral("01"));
    EXPECT_EQ(child<QComboBox>(w, QStringLiteral("Combo2"))->currentText(), QStringLiteral("0"));
    EXPECT_EQ(child<QComboBox>(w, QStringLiteral("Combo3"))->currentText(), QStringLiteral("100"));
    EXPECT_EQ(column(grid(w), 6), (QStringList{"0", "0"}));
    EXPECT_EQ(column(grid(w), 7), (QStringList{"正常", "未认证"}));

    child<QComboBox>(w, QStringLiteral("Combo1"))->setCurrentText(QStringLiteral("未认证"));
    click(w, "Command1");
    EXPECT_EQ(column(grid(w), 0), QStringList{"A2"});

    child<QComboBox>(w, QStringLiteral("Combo1"))->setCurrentIndex(0);
    child<QLineEdit>(w, QStringLiteral("txtKey"))->setText(QStringLiteral("_"));
    click(w, "Command1");
    EXPECT_EQ(column(grid(w), 0), QStringList{"A2"});

    // No hits: "0/0", and the empty list can still be printed.
    child<QLineEdit>(w, QStringLiteral("txtKey"))->clear();
    // A lower bound of 50 with no photos leaves no rows, yet printing stays enabled for the empty
    // list.
    child<QComboBox>(w, QStringLiteral("Combo2"))->setCurrentText(QStringLiteral("50"));
    click(w, "Command1");
    EXPECT_EQ(grid(w)->model()->rowCount(), 0);
    EXPECT_EQ(labelText(w, "Label6"), QStringLiteral("0/0"));
    EXPECT_TRUE(child<QPushButton>(w, QStringLiteral("Cmdreport"))->isEnabled());
    EXPECT_TRUE(MessageBox::shown().isEmpty());

    // A bound that is no whole number from 0 to 100 is refused; the list
    // stays.
    for (const char* bad : {"5.5", "abc", "101", "-1", ""}) {
        MessageBox::clearShown();
        child<QComboBox>(w, QStringLiteral("Combo3"))->setCurrentText(QString::fromLatin1(bad));
        click(w, "Command1");
        // clearShown before each attempt makes the count exactly one warning per input.
        ASSERT_EQ(MessageBox::shown().size(), 1) << bad;
        EXPECT_EQ(MessageBox::shown()[0].text, QStringLiteral("相似度范围必须是0到100之间的整数！"));
        EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Warning);
    }
}

TEST_F(ResultWindowsTest, ADatabaseFailureIsShownAndTheWindowGoesOn)
{
    addCandidate({QStringLiteral("A1")});
    Frmresultsearch* w = openSearch();
    ASSERT_TRUE(w);
    // Renaming rather than dropping the photo table makes the search fail while keeping the data,
    // so the table can be restored for the second half.
    exec(QStringLiteral("ALTER TABLE photo RENAME TO photo_away"));
    click(w, "Command1");
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(MessageBox::shown()[0].text.contains(QStringLiteral("photo")))
        << MessageBox::shown()[0].text.toStdString();
    EXPECT_TRUE(w->isVisible());
    // After the failure the list shows 0/0 and printing is disabled, so no stale rows can be
    // printed.
    EXPECT_EQ(labelText(w, "Label6"), QStringLiteral("0/0"));
    EXPECT_FALSE(child<QPushButton>(w, QStringLiteral("Cmdreport"))->isEnabled());

    exec(QStringLiteral("ALTER TABLE photo_away RENAME TO photo"));
    MessageBox::clearShown();
    click(w, "Command1");
    EXPECT_TRUE(MessageBox::shown().isEmpty());
    EXPECT_EQ(column(grid(w), 0), QStringList{"A1"});

    // The statistics likewise.
    auto* stat = qobject_cast<Frmstat*>(context->windows.open(core::WindowName::Statistics, true));
    ASSERT_TRUE(stat);
    // The statistics count fails the same way once student is renamed, and its print button stays
    // disabled.
    exec(QStringLiteral("ALTER TABLE student RENAME TO student_away"));
    click(stat, "Cmdcount");
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Critical);
    EXPECT_FALSE(child<QPushButton>(stat, QStringLiteral("Cmdreport"))->isEnabled());
    EXPECT_TRUE(stat->isVisible());
    exec(QStringLiteral("ALTER TABLE student_away RENAME TO student"));
}

TEST_F(ResultWindowsTest, PrintedResultListReadsBackFromPdf)
{
    const verification::ReportGeometry g;
    // These are the same page capacities as in the pagination test; three rows past two full pages
    // force a third page.
    const int first = (g.bodyHeight() - g.reportHeader - g.pageHeader) / g.detail;
    const int other = (g.bodyHeight() - g.pageHeader) / g.detail;
    const int count = first + other + 3; // three pages
    addNumbered(count);

    Frmresultsearch* w = openSearch();
    ASSERT_TRUE(w);
    const QString path = pdfPath("list.pdf");
    // With a PdfReportOutput set, Cmdreport writes the file instead of opening the print preview.
    w->setReportOutput(std::make_unique<verification::PdfReportOutput>(path));
    click(w, "Cmdreport");
    EXPECT_TRUE(MessageBox::shown().isEmpty());

    const QStringList pages = pdfPages(path);
    ASSERT_EQ(pages.size(), 3) << pdfText(path).toStdString();
    const QString& one = pages[0];
    EXPECT_TRUE(one.contains(QStringLiteral("考生身份认证结果查询单"))) << one.toStdString();
    EXPECT_TRUE(one.contains(QStringLiteral("考点编号：3201"))) << one.toStdString();
    EXPECT_TRUE(one.contains(QStringLiteral("考点名称：南京一中"))) << one.toStdString();
    for (const QString& page : pages) {
        const QStringList heads = {"考号", "姓名", "性别", "场次", "结果"};
        for (const QString& head : heads)
            EXPECT_TRUE(page.contains(head)) << head.toStdString();
        EXPECT_FALSE(page.contains(QStringLiteral("相似度")));
    }
    EXPECT_TRUE(one.contains(QStringLiteral("01001"))) << one.toStdString();
    // The trailing space keeps 考生1 from matching 考生10 and above.
    EXPECT_TRUE(one.contains(QStringLiteral("考生1 "))) << one.toStdString();
    EXPECT_TRUE(one.contains(QStringLiteral("第1页 共3页"))) << one.toStdString();
    EXPECT_TRUE(pages[1].contains(QStringLiteral("第2页 共3页"))) << pages[1].toStdString();
    // The total appears only on the last page, and the report title only on the first.
    EXPECT_FALSE(pages[1].contains(QStringLiteral("总人数")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("总人数：%1").arg(count))) << pages[2].toStdString();
    EXPECT_TRUE(pages[2].contains(QStringLiteral("01%1").arg(count, 3, 10, QLatin1Char('0'))));
    EXPECT_FALSE(pages[1].contains(QStringLiteral("考生身份认证结果查询单")));

    // The list prints in its order: the rows the last run listed.
    child<QComboBox>(w, QStringLiteral("Combo1"))->setCurrentText(QStringLiteral("疑似"));
    click(w, "Command1");
    click(w, "Cmdreport");
    const QString suspected = pdfText(path);
    // Even indexes are suspected, so count/2 rows remain, and no normal verdict is printed.
    EXPECT_TRUE(suspected.contains(QStringLiteral("总人数：%1").arg(count / 2))) << suspected.toStdString();
    EXPECT_TRUE(suspected.contains(QStringLiteral("疑似")));
    EXPECT_FALSE(suspected.contains(QStringLiteral("正常")));
}

TEST_F(ResultWindowsTest, PrintedTextLayerHoldsSessionCodesDigitsAndCommonCharacters)
{
    // Letters followed by digits and characters that share their glyph with
    // a Kangxi radical (生 U+751F and ⽣ U+2F63) are where a font's character
    // map decides what the text layer says.
    exec(QStringLiteral("UPDATE unit SET examunit_no='K1', examunit_name='生女考点'"));
    const QStringList sessions = {"K11", "K12", "K13", "K14", "K15", "K16"};
    for (const QString& session : sessions) {
        addSession(session);
        addCandidate({session + QStringLiteral("01"), session, QStringLiteral("王生女"), 0});
    }

    Frmresultsearch* w = openSearch();
    ASSERT_TRUE(w);
    const QString path = pdfPath("codes.pdf");
    w->setReportOutput(std::make_unique<verification::PdfReportOutput>(path));
    click(w, "Cmdreport");
    ASSERT_TRUE(MessageBox::shown().isEmpty());

    const QString text = pdfText(path);
    // The trailing space shows the unit code printed as K1 on its own, not as the start of a
    // session code like K11.
    EXPECT_TRUE(text.contains(QStringLiteral("考点编号：K1 "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("考点名称：生女考点"))) << text.toStdString();
    for (const QString& session : sessions) {
        EXPECT_TRUE(text.contains(session + QStringLiteral("01"))) << session.toStdString();
        // With spaces on both sides, a session code must appear as its own column, apart from the
        // exam numbers that begin with it.
        EXPECT_TRUE(text.contains(QStringLiteral(" ") + session + QStringLiteral(" "))) << session.toStdString();
    }
    // Exactly one 王生女 per row shows the name printed whole on each of the six lines.
    EXPECT_EQ(text.count(QStringLiteral("王生女")), sessions.size()) << text.toStdString();
    for (char32_t radical = 0x2F00; radical <= 0x2FDF; ++radical)
        EXPECT_FALSE(text.contains(QString::fromUcs4(&radical, 1)))
            << "Kangxi radical U+" << std::hex << unsigned(radical);
}

TEST_F(ResultWindowsTest, PreviewCarriesTheReportCaption)
{
    addNumbered(2);
    Frmresultsearch* w = openSearch();
    ASSERT_TRUE(w);
    QString caption;
    bool previewShown = false;
    QSize size;
    int toolbarWidth = 0;
    // Starts true, so the check fails if no toolbar is found.
    bool overflowShown = true;
    bool fittedToWidth = false;
    // The preview runs its own modal loop inside the click. A zero-delay timer fires once that
    // loop processes events, then inspects the preview and closes it so the click returns.
    QTimer::singleShot(0, [&] {
        if (QWidget* preview = QApplication::activeModalWidget()) {
            previewShown = preview != w;
            caption = preview->windowTitle();
            size = preview->size();
            if (auto* page = preview->findChild<QPrintPreviewWidget*>())
                fittedToWidth = page->zoomMode() == QPrintPreviewWidget::FitToWidth;
            if (auto* bar = preview->findChild<QToolBar*>()) {
                toolbarWidth = bar->sizeHint().width();
                auto* overflow = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
                overflowShown = overflow && overflow->isVisible();
            }
            preview->close();
        }
    });
    click(w, "Cmdreport");
    EXPECT_TRUE(previewShown);
    EXPECT_EQ(caption, QStringLiteral("考生身份认证结果查询"));
    // The whole toolbar shows, print button included, and the page has room;
    // the window stays within a 1024×768 screen.
    EXPECT_GE(size.width(), toolbarWidth);
    EXPECT_FALSE(overflowShown);
    EXPECT_TRUE(fittedToWidth);
    EXPECT_GE(size.height(), 600);
    EXPECT_LE(size.width(), 1024 - 16);
    EXPECT_LE(size.height(), 768 - 40);
}

TEST_F(ResultWindowsTest, StatisticsPrintAndHiddenButton)
{
    // A0, A1 and A2 in session 01 get statuses 0, 1 and 2; B1 in session 02 is suspected.
    addSession(QStringLiteral("02"));
    for (int i = 0; i < 3; ++i)
        addCandidate({QStringLiteral("A%1").arg(i), QStringLiteral("01"), QStringLiteral("甲"), i});
    addCandidate({QStringLiteral("B1"), QStringLiteral("02"), QStringLiteral("乙"), 3});
    auto* stat = qobject_cast<Frmstat*>(context->windows.open(core::WindowName::Statistics, true));
    ASSERT_TRUE(stat);
    auto* print = child<QPushButton>(stat, QStringLiteral("Cmdreport"));
    EXPECT_TRUE(print->isVisible());
    EXPECT_FALSE(print->isEnabled());
    // Counting by result (Option1) is preselected, and printing stays disabled until a first
    // count.
    EXPECT_TRUE(child<QRadioButton>(stat, QStringLiteral("Option1"))->isChecked());

    // Counting by similarity gives twelve columns and a 总计 row, and hides the print button rather
    // than disabling it. No candidate has a photo, so all fall in the second column: 3, 1, and a
    // total of 4.
    click(stat, "Option2");
    click(stat, "Cmdcount");
    EXPECT_FALSE(print->isVisible());
    EXPECT_EQ(grid(stat)->model()->columnCount(), 12);
    EXPECT_EQ(column(grid(stat), 0), (QStringList{"01", "02", "总计"}));
    EXPECT_EQ(column(grid(stat), 1), (QStringList{"3", "1", "4"}));

    // Back to counting by result, the print button returns and the first data column is 67 pixels
    // wide.
    click(stat, "Option1");
    click(stat, "Cmdcount");
    EXPECT_TRUE(print->isVisible());
    EXPECT_TRUE(print->isEnabled());
    EXPECT_EQ(column(grid(stat), 0), (QStringList{"01", "02", "人数合计："}));
    EXPECT_EQ(grid(stat)->columnWidth(1), 67);

    const QString path = pdfPath("stat.pdf");
    stat->setReportOutput(std::make_unique<verification::PdfReportOutput>(path));
    click(stat, "Cmdreport");
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("考生身份认证结果统计单"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("考点名称：南京一中")));
    EXPECT_TRUE(text.contains(QStringLiteral("人数合计：")));
    // pdftotext reads the ideographic space between the two as a gap.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("第1页 +共1页")))) << text.toStdString();
    EXPECT_TRUE(MessageBox::shown().isEmpty());
}

TEST_F(ResultWindowsTest, ViewerShowsAndStepsThroughTheList)
{
    // A1 has status 1, a room, a subject, a registration picture and a card picture. Its old photo
    // is red and its new one blue, so the picture shown can be told apart by colour; A2 and A3
    // have no pictures.
    addCandidate({QStringLiteral("A1"), QStringLiteral("01"), QStringLiteral("甲"), 1, 1, QStringLiteral("201"),
                  QStringLiteral("数学"), QStringLiteral("a1.jpg"), QStringLiteral("sub"), QStringLiteral("ID1")});
    addCandidate({QStringLiteral("A2"), QStringLiteral("01"), QStringLiteral("乙"), 4});
    addCandidate({QStringLiteral("A3"), QStringLiteral("01"), QStringLiteral("丙"), -1});
    writePicture(dataPath(QStringLiteral("pic/sub/a1.jpg")), QSize(150, 300));
    writePicture(dataPath(QStringLiteral("cardPic/ID1.jpg")), QSize(102, 126));
    writePicture(dataPath(QStringLiteral("paizhao/01/old.jpg")), QSize(320, 240), Qt::red);
    writePicture(dataPath(QStringLiteral("paizhao/01/new.jpg")), QSize(320, 240), Qt::blue);
    addPhoto(QStringLiteral("A1"), QStringLiteral("old.jpg"), 300.0, 150.0, QStringLiteral("2026-12-14 09:00:00"));
    addPhoto(QStringLiteral("A1"), QStringLiteral("new.jpg"), 720.0, 240.0, QStringLiteral("2026-12-14 10:00:00"));

    Frmresultsearch* w = openSearch();
    ASSERT_TRUE(w);
    doubleClickRow(w, 0);
    FrmfiguresCogn2* v = viewer();
    ASSERT_TRUE(v && v->isVisible() && v->isModal());
    EXPECT_EQ(v->windowTitle(), QStringLiteral("考生身份认证结果查询"));
    EXPECT_EQ(labelText(v, "Lblkh"), QStringLiteral("A1"));
    EXPECT_EQ(labelText(v, "lblTestRoom"), QStringLiteral("201"));
    EXPECT_EQ(labelText(v, "lblSubj"), QStringLiteral("数学"));
    EXPECT_TRUE(child<QRadioButton>(v, QStringLiteral("Option1_1"))->isChecked());
    // 150 × 300 pixels in a box of 2610 × 3600 twips: 1800 × 3600 twips.
    auto* image1 = child<QLabel>(v, QStringLiteral("Image1"));
    // At 15 twips per pixel, 1800×3600 twips make 120×240 pixels.
    EXPECT_EQ(image1->size(), QSize(120, 240));
    EXPECT_FALSE(image1->pixmap().isNull());
    EXPECT_FALSE(child<QLabel>(v, QStringLiteral("cardImage"))->pixmap().isNull());
    auto* image2 = child<core::FrameBox>(v, QStringLiteral("Image2"));
    auto* shape = child<QWidget>(v, QStringLiteral("Shape1"));
    EXPECT_GT(image2->picture().pixelColor(5, 5).blue(), 200);
    EXPECT_TRUE(shape->isVisible());
    // Each expected rectangle position is the two numbers given to addPhoto divided by 15: 720 and
    // 240 give 48,16, and 300 and 150 give 20,10.
    EXPECT_EQ(shape->pos(), QPoint(48, 16));
    auto* photos = grid(v);
    // The photo grid lists A1's photos newest first.
    EXPECT_EQ(column(photos, 0), (QStringList{"2026-12-14 10:00:00", "2026-12-14 09:00:00"}));

    // An older photo: its picture and its own rectangle.
    doubleClickRow(v, 1);
    EXPECT_GT(image2->picture().pixelColor(5, 5).red(), 200);
    EXPECT_EQ(shape->pos(), QPoint(20, 10));

    // At the start "上一位" stays; the list underneath follows every move.
    click(v, "Cmdsyw");
    EXPECT_EQ(labelText(v, "Lblkh"), QStringLiteral("A1"));
    EXPECT_GT(image2->picture().pixelColor(5, 5).blue(), 200); // the newest again
    click(v, "Cmdxyw");
    EXPECT_EQ(labelText(v, "Lblkh"), QStringLiteral("A2"));
    EXPECT_EQ(labelText(w, "Label6"), QStringLiteral("2/3"));
    // A2 has status 4, which has no option button, so none of the four is checked. With no photos
    // the picture clears and the rectangle hides, and Image1 falls back to the whole
    // 2610×3600-twip box, 174×240 pixels.
    for (int option = 0; option < 4; ++option)
        EXPECT_FALSE(child<QRadioButton>(v, QStringLiteral("Option1_%1").arg(option))->isChecked());
    EXPECT_TRUE(image2->picture().isNull());
    EXPECT_FALSE(shape->isVisible());
    EXPECT_EQ(photos->model()->rowCount(), 0);
    EXPECT_EQ(image1->size(), QSize(174, 240));
    EXPECT_TRUE(image1->pixmap().isNull());
    // The second click, made at the last row, stays on A3.
    click(v, "Cmdxyw");
    click(v, "Cmdxyw");
    EXPECT_EQ(labelText(v, "Lblkh"), QStringLiteral("A3"));
    EXPECT_EQ(labelText(w, "Label6"), QStringLiteral("3/3"));
    EXPECT_TRUE(MessageBox::shown().isEmpty());

    // The verdict history of the candidate shown.
    exec(QStringLiteral("INSERT INTO status(stu_no, stu_status, stu_laststatus, users_no, user_name, sta_modi_time) "
                        "VALUES('A3','0','3','u07','审核员甲','2026-12-14 11:00:00')"));
    // The history window lists the status-log rows of the candidate shown, here only A3.
    click(v, "Cmdrec");
    QWidget* history = context->windows.find(QStringLiteral("Frmrecord"));
    ASSERT_TRUE(history && history->isVisible());
    EXPECT_EQ(column(grid(history), 0), QStringList{"A3"});
    history->close();

    click(v, "Cmdquit");
    processEvents();
    EXPECT_FALSE(viewer());
    // After the viewer closes, the search grid stays on the row last shown, index 2.
    EXPECT_EQ(grid(w)->currentIndex().row(), 2);
}

TEST_F(ResultWindowsTest, AuditQueryOpensTheViewerOnItsRows)
{
    addSession(QStringLiteral("0123456789"));
    addCandidate({QStringLiteral("A1"), QStringLiteral("0123456789"), QStringLiteral("甲"), 3, 1, QStringLiteral("301"),
                  QStringLiteral("英语")});
    addCandidate({QStringLiteral("B1"), QStringLiteral("01"), QStringLiteral("乙"), 0});
    // Each row is stu_no, previous verdict, new verdict and time. A1 goes to suspected twice and
    // back once; B1 moves from 1 to 0.
    const char* changes[][4] = {{"A1", "0", "3", "2026-12-14 09:00:00"},
                                {"A1", "3", "0", "2026-12-14 09:10:00"},
                                {"A1", "0", "3", "2026-12-14 09:20:00"},
                                {"B1", "1", "0", "2026-12-14 09:30:00"}};
    for (const auto& c : changes)
        exec(
            QStringLiteral("INSERT INTO status(stu_no, stu_laststatus, stu_status, users_no, user_name, sta_modi_time) "
                           "VALUES(?,?,?,'u07','审核员甲',?)"),
            {c[0], c[1], c[2], c[3]});

    QWidget* audit = context->windows.open(QStringLiteral("frmQryAuditing"), true);
    ASSERT_TRUE(audit);
    // Before the first query the grid has no model at all.
    EXPECT_EQ(grid(audit)->model(), nullptr);
    auto* session = child<QComboBox>(audit, QStringLiteral("DataCombo1"));
    // The session box lists two sessions: 01 from the fixture and the ten-character code.
    ASSERT_EQ(session->count(), 2);
    session->setCurrentText(QStringLiteral("0123456789"));
    // Only A1's two changes from 0 to 3 match; columns 2 and 5 hold the previous and the new
    // verdict text.
    child<QComboBox>(audit, QStringLiteral("Combo1"))->setCurrentText(QStringLiteral("正常—>替考/疑似"));
    click(audit, "btnQuery");
    EXPECT_EQ(column(grid(audit), 0), (QStringList{"A1", "A1"}));
    EXPECT_EQ(column(grid(audit), 4), (QStringList{"2026-12-14 09:00:00", "2026-12-14 09:20:00"}));
    EXPECT_EQ(column(grid(audit), 2), (QStringList{"正常", "正常"}));
    EXPECT_EQ(column(grid(audit), 5), (QStringList{"疑似", "疑似"}));

    // A kind text that is none of the items matches no rows.
    child<QComboBox>(audit, QStringLiteral("Combo1"))->setCurrentText(QStringLiteral("随便"));
    click(audit, "btnQuery");
    EXPECT_EQ(grid(audit)->model()->rowCount(), 0);

    child<QComboBox>(audit, QStringLiteral("Combo1"))->setCurrentText(QString());
    session->setCurrentText(QString());
    click(audit, "btnQuery");
    EXPECT_EQ(column(grid(audit), 0), (QStringList{"A1", "A1", "A1", "B1"}));
    doubleClickRow(audit, 0);
    FrmfiguresCogn2* v = viewer();
    ASSERT_TRUE(v && v->isVisible());
    EXPECT_EQ(labelText(v, "Lblkh"), QStringLiteral("A1"));
    EXPECT_EQ(labelText(v, "lblTestRoom"), QStringLiteral("301"));
    EXPECT_EQ(labelText(v, "lblSubj"), QStringLiteral("英语"));
    // A1's own status, 3, checks Option1_3.
    EXPECT_TRUE(child<QRadioButton>(v, QStringLiteral("Option1_3"))->isChecked());
    // The audit list's next row is A1 again, so the viewer stays on A1 while the audit grid moves
    // to row 1.
    click(v, "Cmdxyw");
    EXPECT_EQ(labelText(v, "Lblkh"), QStringLiteral("A1"));
    EXPECT_EQ(grid(audit)->currentIndex().row(), 1);
    click(v, "Cmdquit");
    processEvents();
    // The result search, closed meanwhile, stays closed.
    EXPECT_FALSE(context->windows.find(core::WindowName::ResultSearch));
    EXPECT_TRUE(MessageBox::shown().isEmpty());
}

TEST_F(ResultWindowsTest, WindowsFitTheScreen)
{
    addCandidate({QStringLiteral("A1")});
    Frmresultsearch* w = openSearch();
    ASSERT_TRUE(w);
    doubleClickRow(w, 0);
    context->windows.open(core::WindowName::Statistics, true);
    context->windows.open(QStringLiteral("frmQryAuditing"), true);
    // All four windows are open together here, and each frame must fit within 1024×768.
    for (const char* name : {"Frmresultsearch", "FrmfiguresCogn2", "Frmstat", "frmQryAuditing"}) {
        QWidget* window = context->windows.find(QString::fromLatin1(name));
        ASSERT_TRUE(window) << name;
        EXPECT_LE(window->frameGeometry().width(), 1024) << name;
        EXPECT_LE(window->frameGeometry().height(), 768) << name;
    }
}

TEST_F(ResultWindowsTest, ResultColumnsFitTheGridAfterEverySearch)
{
    addCandidate({QStringLiteral("320101234567890"), QStringLiteral("01"), QStringLiteral("欧阳某某"), 0});
    Frmresultsearch* w = openSearch();
    ASSERT_TRUE(w);
    QTableView* view = grid(w);
    // The test runs twice, the second time after a new search, so the column widths must be
    // applied again to each new result.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        QHeaderView* header = view->horizontalHeader();
        ASSERT_EQ(header->count(), 8);
        const int last = header->logicalIndex(header->count() - 1);
        EXPECT_EQ(view->model()->headerData(last, Qt::Horizontal).toString(), QStringLiteral("认证结果"));
        // The last column ends inside the grid: nothing to scroll to.
        EXPECT_LE(header->sectionViewportPosition(last) + header->sectionSize(last), view->viewport()->width());
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
        // The exam number is shown whole.
        EXPECT_GE(header->sectionSize(0), view->fontMetrics().horizontalAdvance(QStringLiteral("320101234567890")));
        click(w, "Command1");
    }
}
