/*
 * Checks the shared progress, wait and about forms and the scripted message, input and file
 * dialogs. The form tests read the default label and title texts, rename them through the setters,
 * and check how the progress value is stored and how the about box closes. The script test queues
 * answers, calls MessageBox, InputBox and FileDialog, and reads the calls back in order from
 * shown(). Queued answers are used one per call, in the order they were queued.
 */
#include "core/shell/MessageBox.h"
#include "core/shell/ui/SharedDialogs.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace core;

TEST(SharedDialogs, DefaultTextsStandUntilReplaced)
{
    FrmProgressBar busy;
    busy.show();
    // The label is found by its object name, so renaming the widget would break this lookup as
    // well as the accessor used below.
    EXPECT_EQ(busy.findChild<QLabel*>(QStringLiteral("lblPrompt"))->text(), QStringLiteral("正在执行操作，请稍候..."));
    busy.SetProgressTitle(QStringLiteral("正在导入考生信息..."));
    EXPECT_EQ(busy.lblPrompt()->text(), QStringLiteral("正在导入考生信息..."));

    Frmstart wait;
    EXPECT_EQ(wait.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("正在连接数据库，请稍等..."));

    FrmProgressBar1 progress;
    EXPECT_EQ(progress.windowTitle(), QStringLiteral("进度条"));
    EXPECT_EQ(progress.lblPrompt()->text(), QStringLiteral("正在复制文件..."));
    EXPECT_EQ(progress.ProgressBar1()->maximum(), 100);
}

TEST(SharedDialogs, ProgressValueIsAWholeNumber)
{
    FrmProgressBar1 progress;
    progress.SetProgressCaption(QStringLiteral("上传报名信息"));
    EXPECT_EQ(progress.windowTitle(), QStringLiteral("上传报名信息"));
    progress.SetProgressValue(2.6);
    // The value 2.6 is rounded to 3, not cut down to 2.
    EXPECT_EQ(progress.GetProgressValue(), 3);

    // Users set the maximum and add one per row.
    progress.ProgressBar1()->setValue(0);
    // Raising the value by one for each of four rows, from 0, gives 4 against the maximum of 5, so
    // these callers see whole steps.
    progress.ProgressBar1()->setMaximum(5);
    for (int row = 0; row < 4; ++row)
        progress.ProgressBar1()->setValue(progress.ProgressBar1()->value() + 1);
    EXPECT_EQ(progress.GetProgressValue(), 4);
}

TEST(SharedDialogs, AboutBoxClosesByOkAndByCloseBox)
{
    // The about box is closed both ways, and each way has to leave the form hidden.
    for (bool viaOk : {true, false}) {
        Frmabout about;
        about.show();
        if (viaOk)
            about.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        else
            about.close();
        EXPECT_FALSE(about.isVisible()) << (viaOk ? "OK" : "the close box") << " left it open";
    }
}

TEST(MessageBoxScript, RecordsAndAnswersInOrder)
{
    // While this object exists, the boxes are answered from queues and recorded, and none is
    // shown.
    ScriptedDialogs scripted;
    MessageBox::queueAnswer(MessageBox::No);
    EXPECT_EQ(MessageBox::question(nullptr, QStringLiteral("Tolvarin"), QStringLiteral("您真的要退出系统吗?")),
              MessageBox::No);
    // Unanswered: the default button, else the first affirmative one.
    EXPECT_EQ(MessageBox::question(nullptr, QStringLiteral("t"), QStringLiteral("q")), MessageBox::Yes);
    // The default button given here, No, is what the call returns when no answer is queued.
    EXPECT_EQ(MessageBox::question(nullptr, QStringLiteral("t"), QStringLiteral("q"), MessageBox::Yes | MessageBox::No,
                                   MessageBox::No),
              MessageBox::No);
    MessageBox::critical(nullptr, MessageBox::productTitle(), QStringLiteral("x"));

    const auto shown = MessageBox::shown();
    // Four calls are recorded: the three questions and the critical box.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0].text, QStringLiteral("您真的要退出系统吗?"));
    EXPECT_EQ(shown[0].buttons, MessageBox::Yes | MessageBox::No);
    EXPECT_EQ(shown[3].icon, MessageBox::Icon::Critical);
    // productTitle() gives "Tolvarin" here, the same title used in the first question.
    EXPECT_EQ(shown[3].title, QStringLiteral("Tolvarin"));

    // The cancel is queued first, so it answers the first call: that call returns an empty string
    // and sets accepted to false.
    InputBox::queueCancel();
    InputBox::queueAnswer(QStringLiteral("http://a"));
    bool accepted = true;
    EXPECT_EQ(InputBox::get(nullptr, QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("d"), &accepted),
              QString());
    EXPECT_FALSE(accepted);
    EXPECT_EQ(InputBox::get(nullptr, QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("d"), &accepted),
              QStringLiteral("http://a"));
    EXPECT_TRUE(accepted);

    FileDialog::queueAnswer(QStringLiteral("/tmp/a.mdb"));
    EXPECT_EQ(FileDialog::getOpenFileName(nullptr, QStringLiteral("c")), QStringLiteral("/tmp/a.mdb"));
    // The queue is now empty, so this call returns an empty string. It is still recorded, which
    // makes the count two.
    EXPECT_EQ(FileDialog::getOpenFileName(nullptr, QStringLiteral("c")), QString());
    EXPECT_EQ(FileDialog::shown().size(), 2);
}
