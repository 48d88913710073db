/*
 * Tests the online upload window against a fixture that supplies a database, a fake server whose
 * address sits in the settings, and a log of the message boxes shown. Each test seeds sessions
 * first, then calls open(), because the window has filled its session list by the time it is
 * built. Tests then drive controls by object name and check three things: the message boxes
 * (through boxes()), the requests the server received (through sent()) and the fixture's flags.
 * The shared list pointer always refers to the most recently opened window.
 */
#include "support/reportrun/ReportRunFixture.h"

#include "core/busy/BusyRun.h"
#include "core/shell/MainWindowItems.h"
#include "core/shell/WindowNames.h"
#include "exchange/ui/ExchangeWindows.h"
#include "exchange/ui/frmUploadOnline.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using core::MessageBox;
using exchange::frmUploadOnline;

namespace {

class UploadOnlineWindowTest : public testsupport::ReportRunFixture {
protected:
    void SetUp() override
    {
        ReportRunFixture::SetUp();
        // The fake server's base URL goes into the deployment setting, so every window opens with
        // its address box filled; the keyboard test relies on this to find the focus on the
        // session list.
        context->settings.setValue(QString::fromLatin1(core::DeploymentSettings::ServerAddress), server.baseUrl());
    }

    std::unique_ptr<frmUploadOnline> open()
    {
        // The log is cleared before construction so that boxes() holds only what this window
        // showed, including a load error, which the database-failure test expects to be the sole
        // entry.
        MessageBox::clearShown();
        auto window = std::make_unique<frmUploadOnline>(*context);
        // The fixture keeps the list so that tick() and the tests can reach it. Each open()
        // reassigns it.
        list = window->findChild<QListWidget*>(QStringLiteral("lstClass"));
        EXPECT_NE(list, nullptr);
        return window;
    }

    template <typename T>
    static T* control(QWidget& window, const char* name)
    {
        T* widget = window.findChild<T*>(QString::fromLatin1(name));
        // The name is streamed with the failure so the message says which control was not found.
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Rows follow the list order, so in the first test row 1 is session 12 and row 3 is session
    // 14.
    void tick(int row) { list->item(row)->setCheckState(Qt::Checked); }

    static QStringList boxes()
    {
        QStringList texts;
        for (const MessageBox::Shown& shown : MessageBox::shown())
            texts.append(shown.title + u'|' + shown.text);
        return texts;
    }

    void addSessionWithPhoto(const QString& clsNo)
    {
        addSession(clsNo);
        // The candidate number is the session code plus "01", so session "02" gives "0201", the
        // number that appears in the server requests and in flags().
        const QString stuNo = clsNo + QStringLiteral("01");
        addCandidate({.stuNo = stuNo, .clsNo = clsNo, .status = 3});
        // The on-site photo is what puts the session in the window's list; session 16 in the first
        // test has none and is left out.
        addOnsitePhoto(stuNo, clsNo, stuNo + QStringLiteral(".jpg"));
    }

    QListWidget* list = nullptr;
};

TEST_F(UploadOnlineWindowTest, ListsTheSessionsWithPhotosAndGivesTheTickedCodes)
{
    for (const char* clsNo : {"11", "12", "13", "14", "15"})
        addSessionWithPhoto(QString::fromLatin1(clsNo));
    addSession(QStringLiteral("16")); // no photo

    auto window = open();
    EXPECT_EQ(window->windowTitle(), "数据在线上报");
    EXPECT_LE(window->width(), 1024);
    EXPECT_LE(window->height(), 768);
    EXPECT_EQ(control<QLineEdit>(*window, "txtServerUrl")->text(), server.baseUrl());
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->item(0)->text(), "第11场");
    EXPECT_TRUE(control<QPushButton>(*window, "cmdoutput")->isEnabled());
    EXPECT_EQ(window->GetExmNoList(), "");

    tick(1);
    tick(3);
    // GetExmNoList joins the ticked codes in single quotes with commas: rows 1 and 3 give
    // '12','14'.
    EXPECT_EQ(window->GetExmNoList(), "'12','14'");

    // Check1 ticks every row, and a second click clears them all.
    control<QCheckBox>(*window, "Check1")->click();
    EXPECT_EQ(window->GetExmNoList(), "'11','12','13','14','15'");
    control<QCheckBox>(*window, "Check1")->click();
    EXPECT_EQ(window->GetExmNoList(), "");
}

TEST_F(UploadOnlineWindowTest, WithoutSessionsTheRunCannotStart)
{
    // A session without a photo leaves the list empty, so the start button is disabled and Check1
    // shows nothing.
    addSession(QStringLiteral("01"));
    auto window = open();
    EXPECT_EQ(list->count(), 0);
    EXPECT_FALSE(control<QPushButton>(*window, "cmdoutput")->isEnabled());
    control<QCheckBox>(*window, "Check1")->click();
    EXPECT_TRUE(boxes().isEmpty());
}

TEST_F(UploadOnlineWindowTest, ADatabaseFailureOnLoadShowsItsDescription)
{
    // With the photo table gone the load query fails: one critical box names the table and the
    // start button stays disabled, while Command1 remains usable.
    exec(QStringLiteral("DROP TABLE photo"));
    auto window = open();
    ASSERT_EQ(MessageBox::shown().size(), 1);
    EXPECT_EQ(MessageBox::shown()[0].icon, MessageBox::Icon::Critical);
    EXPECT_TRUE(MessageBox::shown()[0].text.contains("photo")) << MessageBox::shown()[0].text.toStdString();
    EXPECT_FALSE(control<QPushButton>(*window, "cmdoutput")->isEnabled());
    EXPECT_TRUE(control<QPushButton>(*window, "Command1")->isEnabled());
}

TEST_F(UploadOnlineWindowTest, TheConnectionTest)
{
    auto window = open();
    auto* url = control<QLineEdit>(*window, "txtServerUrl");
    auto* test = control<QPushButton>(*window, "Command2");

    // An empty address shows the prompt and sends nothing, which is why only two XMLTestConnect
    // requests are recorded for three clicks.
    url->clear();
    test->click();
    server.enqueueReply({500, "<html>Server Error</html>"});
    url->setText(server.baseUrl());
    test->click();
    server.enqueueReply({200, "Q维护中"});
    test->click();

    EXPECT_EQ(boxes(),
              QStringList({"服务器测试|请输入服务器地址", "服务器测试|服务器连接成功，可以进行数据上报！",
                           "服务器测试|服务器连接失败，请确定网络正常，然后再试！"}));
    EXPECT_EQ(sent(), QStringList({"XMLTestConnect ", "XMLTestConnect "}));
}

TEST_F(UploadOnlineWindowTest, RunsFromTheWindow)
{
    addSessionWithPhoto(QStringLiteral("01"));
    addSessionWithPhoto(QStringLiteral("02"));
    auto window = open();
    auto* start = control<QPushButton>(*window, "cmdoutput");

    // With nothing ticked the run stops at a prompt before any request.
    start->click();
    EXPECT_EQ(boxes(), QStringList({"数据上报|请选择要上报的场次"}));
    EXPECT_TRUE(server.requests().isEmpty());

    // The verdict run asks first; No sends nothing.
    tick(1);
    // checkYT selects the verdict run, which asks a question first. The answer queued here is what
    // that question receives.
    control<QCheckBox>(*window, "checkYT")->setChecked(true);
    MessageBox::clearShown();
    MessageBox::queueAnswer(MessageBox::No);
    start->click();
    EXPECT_EQ(boxes(), QStringList({"数据上报|上报疑似和替考信息首先确定摄像信息已经上报。继续上报吗？"}));
    EXPECT_TRUE(server.requests().isEmpty());

    MessageBox::clearShown();
    // After Yes, the one ticked session (02, row 1) gives a single XMLYTData request for candidate
    // 0201.
    MessageBox::queueAnswer(MessageBox::Yes);
    start->click();
    EXPECT_EQ(sent(), QStringList({"XMLYTData 0201"}));
    EXPECT_EQ(boxes().last(), "数据上报|数据上传完成");

    // The photo run.
    control<QCheckBox>(*window, "checkYT")->setChecked(false);
    MessageBox::clearShown();
    // sent() accumulates across runs, so the earlier XMLYTData stays first. The photo run adds the
    // registration data and then the photo data for 0201.
    start->click();
    EXPECT_EQ(sent(), QStringList({"XMLYTData 0201", "XMLupBMData 0201", "XMLupPhotoData 0201"}));
    EXPECT_EQ(boxes(), QStringList({"数据上报|数据上传完成"}));
    EXPECT_EQ(flags("0201"), "1/1");
    // When the run ends the window is no longer running and the start button is enabled again.
    EXPECT_FALSE(window->running());
    EXPECT_TRUE(start->isEnabled());
}

TEST_F(UploadOnlineWindowTest, WorksFromTheKeyboard)
{
    addSessionWithPhoto(QStringLiteral("01"));
    addSessionWithPhoto(QStringLiteral("02"));
    auto window = open();
    // The window must be shown and active for the focus and the key events to reach the list.
    window->show();
    QApplication::setActiveWindow(window.get());
    // With an address typed already, the focus is on the sessions: Space
    // ticks the current one, Enter starts the run.
    ASSERT_EQ(window->focusWidget(), list);
    // Down moves from row 0 to row 1 and Space ticks it. Return then starts the photo run, because
    // checkYT is unchecked.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(window->GetExmNoList(), "'02'");
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(sent(), QStringList({"XMLupBMData 0201", "XMLupPhotoData 0201"}));
    EXPECT_EQ(boxes(), QStringList({"数据上报|数据上传完成"}));

    // Without an address the focus starts in the address box.
    context->settings.setValue(QString::fromLatin1(core::DeploymentSettings::ServerAddress), QString());
    auto empty = open();
    EXPECT_EQ(empty->focusWidget(), control<QLineEdit>(*empty, "txtServerUrl"));
}

TEST_F(UploadOnlineWindowTest, NoRunStartsWhileAnotherLongRunIsUnderWay)
{
    addSessionWithPhoto(QStringLiteral("01"));
    auto window = open();
    tick(0);
    {
        // While this BusyRun holds the long-run claim, the start button sends nothing and shows no
        // box. Leaving the scope releases the claim, so the next click runs.
        core::BusyRun other(QStringLiteral("数据导出"));
        ASSERT_TRUE(other.claimed());
        control<QPushButton>(*window, "cmdoutput")->click();
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_TRUE(boxes().isEmpty());
    }
    control<QPushButton>(*window, "cmdoutput")->click();
    EXPECT_EQ(sent(), QStringList({"XMLupBMData 0101", "XMLupPhotoData 0101"}));
    // After the window's own run no BusyRun is left running, so the window gave up its claim.
    EXPECT_FALSE(core::BusyRun::running());
}

TEST_F(UploadOnlineWindowTest, TheMainWindowItemOpensTheRegisteredWindow)
{
    exchange::registerExchangeWindows(context->windows);
    for (const core::MainWindowItem& item : core::mainWindowItems()) {
        // Only the two menu entries for this window are checked; each must name a window that
        // registerExchangeWindows put in the registry.
        if (item.name == "mnuzxsb" || item.name == "zxsb") {
            EXPECT_TRUE(context->windows.has(item.window)) << item.name.toStdString();
        }
    }
    // Opening by name must give a non-modal window; it is closed so it does not outlive the test.
    QWidget* window = context->windows.open(core::WindowName::UploadOnline);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isModal());
    window->close();
}

} // namespace
