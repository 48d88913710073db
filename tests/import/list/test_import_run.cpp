#include "import/import_fixture.h"

#include "import/ImportRun.h"
#include "import/ImportView.h"

#include <gtest/gtest.h>

using namespace importer;

namespace {

// The run asks through its view: each No stops it before anything is
// written, and the questions come in their order, with their titles.
TEST(ImportRunTest, EachNoStopsTheRunBeforeAnyWrite)
{
    const QString exam = QStringLiteral("是否要将考生数据导入到[2008年上半年考试]中");
    const QString sure = QStringLiteral("您确定要导入考生数据包吗？");
    const QString overwrite =
        QStringLiteral("导入考生时将覆盖现有考生数据，建议您首先备份数据库，现在您是否继续导入？");
    const QString count = QStringLiteral("共找到8名考生，是否继续导入考生？");
    const struct {
        const char* name;
        QList<bool> answers;
        QStringList asked;
        const char* last; // the box after the questions; empty: none
    } cases[] = {
        {"no to the exam", {false}, {exam}, ""},
        {"no to the package", {true, false}, {exam, sure}, ""},
        {"no to overwriting", {true, true, false}, {exam, sure, overwrite}, ""},
        {"no to the count", {true, true, true, false}, {exam, sure, overwrite, count}, "导入过程终止！"},
    };
    importtest::ProgramFolder folder;
    ImportEntries entries;
    entries.listFile = importtest::listPath(QStringLiteral("student.mdb"));
    entries.importPhotos = false;
    entries.overwrite = true;
    entries.sessionTo = QStringLiteral("2");
    entries.seatTo = QStringLiteral("30");
    entries.examNo = QStringLiteral("0801");
    entries.examName = QStringLiteral("2008年上半年考试");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessImportView view;
        for (bool answer : c.answers)
            view.queueAnswer(answer);
        ImportRun(folder.db(), folder.context->settings, folder.tree, view).run(entries);
        QStringList asked;
        for (const HeadlessImportView::Shown& box : view.shown()) {
            if (box.question)
                asked.append(box.text);
        }
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(view.shown().first().title, QStringLiteral("数据导入"));
        EXPECT_EQ(view.shown().last().text, *c.last ? QString::fromUtf8(c.last) : c.asked.last());
        EXPECT_EQ(folder.dump(), QString());
        EXPECT_FALSE(view.progressShown());
    }

    // All yes: the closing boxes follow, under the product title. The list
    // holds one exam number twice: overwriting, eight rows are imported into
    // seven candidates.
    HeadlessImportView view;
    ImportRun(folder.db(), folder.context->settings, folder.tree, view).run(entries);
    ASSERT_GE(view.shown().size(), 2);
    EXPECT_EQ(view.shown().at(view.shown().size() - 2).text, QStringLiteral("数据导入完毕！\r\n共导入8名考生！\r\n"));
    EXPECT_EQ(view.shown().last().icon, BoxIcon::Information);
    EXPECT_EQ(view.shown().last().title, QString());
    EXPECT_EQ(folder.column(QStringLiteral("SELECT count(*) FROM student")), QStringList{"7"});
}

// Whether the run fails in the middle of its work or completes, its boxes
// with an OK button come once the progress window is closed; only the
// questions, which the run waits for, come while it works.
TEST(ImportRunTest, NoBoxWithAnOkButtonComesOverTheProgressWindow)
{
    const struct {
        const char* name;
        const char* arrange; // SQL run before the import; empty: none
        bool photos;
        const char* last;
    } cases[] = {
        {"the candidates cannot be written",
         "CREATE TRIGGER refuse BEFORE INSERT ON student BEGIN SELECT RAISE(ABORT, '拒绝'); END", false,
         "考生数据导入错误：拒绝"},
        {"list and photos imported", "", true, "如果要使用网络版，请点击“上报考生数据”按钮上传考生报名数据"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        importtest::ProgramFolder folder;
        if (*c.arrange)
            folder.exec(QString::fromUtf8(c.arrange));
        ImportEntries entries;
        entries.listFile = importtest::listPath(QStringLiteral("student.mdb"));
        entries.photoFolder = importtest::photosFolder();
        entries.importPhotos = c.photos;
        entries.sessionTo = QStringLiteral("2");
        entries.seatTo = QStringLiteral("30");
        entries.examNo = QStringLiteral("0801");
        HeadlessImportView view;
        ImportRun(folder.db(), folder.context->settings, folder.tree, view).run(entries);
        ASSERT_FALSE(view.shown().isEmpty());
        EXPECT_EQ(view.shown().last().text, QString::fromUtf8(c.last));
        for (const HeadlessImportView::Shown& box : view.shown())
            EXPECT_TRUE(box.question || !box.overProgress) << box.text.toStdString();
        EXPECT_FALSE(view.progressShown());
    }
}

} // namespace
