/*
 * Tests WindowRegistry as the fixture's context holds it. The tests cover one instance per name
 * until close, names that were never registered, modality set only when a window is built, and
 * arguments handed over and kept for later windows. They also cover loading without showing, plain
 * widgets turned into windows, windows deleted along with the context, and where windows are
 * placed and how large they may be. Some factories registered here count their calls or give a
 * window a size, so the tests can see when and how the registry builds windows.
 */
#include "core/mainwindow/shell_fixture.h"

#include <QDialog>
#include <QScreen>

#include <cstdlib>

using namespace core;
using shelltest::ShellTest;
using shelltest::StandIn;

namespace {

class WindowRegistryTest : public ShellTest {
protected:
    WindowRegistry& windows() { return context->windows; }
};

TEST_F(WindowRegistryTest, OneInstancePerNameUntilClosed)
{
    // Counts factory calls, so the test can tell reuse from rebuilding.
    int built = 0;
    windows().registerWindow(QStringLiteral("frmClear"), [&](AppContext&, QWidget* parent) {
        ++built;
        return new StandIn(parent);
    });
    EXPECT_TRUE(windows().has(QStringLiteral("frmClear")));
    // Registering builds nothing; find only returns open windows.
    EXPECT_FALSE(windows().find(QStringLiteral("frmClear")));

    QWidget* first = windows().open(QStringLiteral("frmClear"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(windows().open(QStringLiteral("frmClear")), first);
    EXPECT_EQ(windows().find(QStringLiteral("frmClear")), first);
    EXPECT_EQ(built, 1);

    // Closing discards it at once, though Qt deletes it later.
    QPointer<QWidget> guard = first;
    first->close();
    // The registry forgets the window at close, before Qt's deferred deletion.
    EXPECT_FALSE(windows().find(QStringLiteral("frmClear")));
    QWidget* second = windows().open(QStringLiteral("frmClear"));
    EXPECT_EQ(built, 2);
    // Deleting the first window later must not remove the entry for the second.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard);
    EXPECT_EQ(windows().find(QStringLiteral("frmClear")), second);
}

TEST_F(WindowRegistryTest, UnknownNamesOpenNothing)
{
    EXPECT_FALSE(windows().has(QStringLiteral("frmPhoto")));
    // Unregistered names yield null from open, even with modal and arguments, and from load.
    EXPECT_FALSE(windows().open(QStringLiteral("frmPhoto"), true, {{QStringLiteral("sessions"), QStringList{"1"}}}));
    EXPECT_FALSE(windows().load(QStringLiteral("frmPhoto")));
}

TEST_F(WindowRegistryTest, ModalOpeningDoesNotBlockAndKeepsAnOpenWindowAsItIs)
{
    registerStandIn(QStringLiteral("Frmselcognclass"));
    QWidget* modal = windows().open(QStringLiteral("Frmselcognclass"), true);
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->windowModality(), Qt::ApplicationModal);
    modal->close();

    QWidget* modeless = windows().open(QStringLiteral("Frmselcognclass"));
    EXPECT_EQ(modeless->windowModality(), Qt::NonModal);
    // Opening an open window as modal returns it and leaves its modality as it was.
    EXPECT_EQ(windows().open(QStringLiteral("Frmselcognclass"), true), modeless);
    EXPECT_EQ(modeless->windowModality(), Qt::NonModal);
}

TEST_F(WindowRegistryTest, ArgumentsAreHandedBeforeShowingAndKept)
{
    registerStandIn(QStringLiteral("Frmresultsearch"));
    auto* search = qobject_cast<StandIn*>(
        windows().open(QStringLiteral("Frmresultsearch"), false, {{QStringLiteral("qureyType"), 2}}));
    ASSERT_TRUE(search);
    // One hand-over, made before the window is shown.
    EXPECT_EQ(search->handed, 1);
    EXPECT_FALSE(search->visibleWhenHanded);

    // Reopening without arguments hands nothing to the open window...
    windows().open(QStringLiteral("Frmresultsearch"), true);
    EXPECT_EQ(search->handed, 1);
    search->close();

    // ...and the kept value to a new one.
    search = qobject_cast<StandIn*>(windows().open(QStringLiteral("Frmresultsearch"), true));
    ASSERT_TRUE(search);
    // The new window receives the arguments kept from the earlier open.
    EXPECT_EQ(search->received, (QVariantMap{{QStringLiteral("qureyType"), 2}}));
    EXPECT_EQ(windows().arguments(QStringLiteral("Frmresultsearch")).value(QStringLiteral("qureyType")), QVariant(2));
}

TEST_F(WindowRegistryTest, LoadingDoesNotShowAndChildWidgetsBecomeWindows)
{
    windows().registerWindow(QStringLiteral("frmPack"),
                             [](AppContext&, QWidget* parent) { return new QWidget(parent); });
    QWidget* loaded = windows().load(QStringLiteral("frmPack"));
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->isVisible());
    // Loading names the window after its registered name.
    EXPECT_EQ(loaded->objectName(), QStringLiteral("frmPack"));
    EXPECT_EQ(windows().open(QStringLiteral("frmPack")), loaded);
    EXPECT_TRUE(loaded->isVisible());

    // A plain widget opened modal over another window is a window of its own.
    windows().registerWindow(QStringLiteral("frmManager"),
                             [](AppContext&, QWidget* parent) { return new QWidget(parent); });
    loaded->activateWindow();
    // The parent factory gets a plain QWidget, which would be a child widget. Opened modal over
    // the active window, the registry turns it into a window of its own.
    QWidget* modal = windows().open(QStringLiteral("frmManager"), true);
    ASSERT_TRUE(modal);
    EXPECT_TRUE(modal->isWindow());
}

TEST_F(WindowRegistryTest, OpenWindowsGoWithTheContext)
{
    registerStandIn(QStringLiteral("frmOutput"));
    QPointer<QWidget> open = windows().open(QStringLiteral("frmOutput"));
    QPointer<QWidget> main = windows().load(WindowName::Main);
    ASSERT_TRUE(open && main);
    // Checked at once, without flushing deferred deletions: resetting the context deletes both the
    // open window and the loaded one.
    context.reset();
    EXPECT_FALSE(open);
    EXPECT_FALSE(main);
}

// Without a window manager a window would open at (0,0) over the menus:
// the main window stands in the middle of the screen, every other window
// over the main window, and none reaches beyond 1024x768 or the screen.
TEST_F(WindowRegistryTest, WindowsOpenOverTheMainWindowAndFitTheScreen)
{
    // Builds factories for StandIns of a fixed starting size.
    auto sized = [](QSize size) {
        return [size](AppContext&, QWidget* parent) {
            auto* window = new StandIn(parent);
            window->resize(size);
            return window;
        };
    };
    windows().registerWindow(WindowName::Main, sized({400, 300}));
    windows().registerWindow(QStringLiteral("frmPack"), sized({200, 100}));
    windows().registerWindow(QStringLiteral("frmImport"), sized({1400, 1000}));
    // 20 pixels per axis leaves room for window frames.
    auto near = [](QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 20 && std::abs(a.y() - b.y()) <= 20; };

    QWidget* main = windows().open(WindowName::Main);
    const QRect screen = main->screen()->availableGeometry();
    EXPECT_TRUE(near(main->frameGeometry().center(), screen.center())) << main->x() << "," << main->y();

    // Moved away from the centre, so a centred child shows it follows the main window and not the
    // screen.
    main->move(screen.topLeft() + QPoint(30, 40));
    QWidget* small = windows().open(QStringLiteral("frmPack"));
    EXPECT_TRUE(near(small->frameGeometry().center(), main->frameGeometry().center()))
        << small->x() << "," << small->y();

    // Asked for 1400x1000, the window is cut down to at most 1024x768 and kept inside the
    // available screen area.
    QWidget* large = windows().open(QStringLiteral("frmImport"), true);
    EXPECT_LE(large->width(), 1024);
    EXPECT_LE(large->height(), 768);
    EXPECT_TRUE(screen.contains(large->geometry()))
        << large->x() << "," << large->y() << " " << large->width() << "x" << large->height();
}

} // namespace
