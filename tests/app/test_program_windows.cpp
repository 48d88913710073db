#include "app/ProgramWindows.h"
#include "core/busy/BusyRun.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ProgramEnd.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/Startup.h"
#include "support/program/ProgramFolder.h"

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace core;

namespace {

class ProgramWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        context = testsupport::openDeliveredProgramFolder(tree);
        ASSERT_TRUE(context);
        app::registerProgramWindows(context->windows);
        // Closing the login or the first exam-site form ends the program.
        setProgramEndHandler([](int) {});
    }
    void TearDown() override
    {
        context.reset();
        setProgramEndHandler({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens the window and sends Escape to what has the keyboard in it.
    QWidget* openAndEscape(const QString& name)
    {
        QWidget* window = context->windows.open(name);
        if (!window)
            return nullptr;
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(target, Qt::Key_Escape);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window;
    }

    QTemporaryDir dir;
    ProgramTree tree{dir.path()};
    std::unique_ptr<AppContext> context;
    ScriptedDialogs dialogs;
};

// The windows whose Escape is their own rule: the main window (its close
// asks to end the program) and the photographing desk (never in the middle
// of a candidate).
const QStringList kOwnEscape{WindowName::Main, WindowName::Desk};

} // namespace

// Every window of the program closes with Escape when no run is in progress,
// whichever of its controls has the keyboard.
TEST_F(ProgramWindowsTest, EveryWindowClosesWithEscape)
{
    const QStringList names = context->windows.names();
    for (const QString& expected : {WindowName::Import, WindowName::UploadOnline, WindowName::Output, WindowName::Clear,
                                    WindowName::Pack, WindowName::Merge, WindowName::ExamSite})
        EXPECT_TRUE(names.contains(expected)) << expected.toStdString();
    for (const QString& name : names) {
        if (kOwnEscape.contains(name))
            continue;
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(openAndEscape(name));
        EXPECT_FALSE(context->windows.find(name));
        MessageBox::clearShown();
    }
}

// While a long run holds the program, Escape leaves the windows that carry
// such runs open.
TEST_F(ProgramWindowsTest, EscapeDoesNotCloseAWindowWhileARunIsBusy)
{
    const BusyRun run(QStringLiteral("数据导出"));
    ASSERT_TRUE(run.claimed());
    for (const QString& name : {WindowName::Import, WindowName::UploadOnline, WindowName::Output, WindowName::Clear,
                                WindowName::Pack, WindowName::Merge}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(openAndEscape(name));
        EXPECT_TRUE(context->windows.find(name));
        EXPECT_TRUE(context->windows.find(name)->isVisible());
    }
}
