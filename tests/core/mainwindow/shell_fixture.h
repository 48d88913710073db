/*
 * Provides ShellTest, the gtest fixture the shell tests derive from, and StandIn, a plain widget
 * registered under window names whose real forms the tests do not build. SetUp opens a program
 * folder in a temporary directory, registers the shell's own windows and sends program-end codes
 * to endedWith. TearDown drops the context and flushes deferred deletions, so no window outlives
 * its test. The helpers find widgets by object name, add rows through SQL, and read rights as the
 * enabled state of the main window's actions.
 */
#pragma once

// A delivered program folder started up without windows, with the shell's
// windows registered, scripted dialogs and an observed end of the program.

#include "core/db/Database.h"
#include "core/security/PasswordHash.h"
#include "core/shell/MainWindowItems.h"
#include "core/shell/MessageBox.h"
#include "core/shell/ProgramEnd.h"
#include "core/shell/ui/FrmMain.h"
#include "core/shell/ui/ShellWindows.h"
#include "core/shell/ui/Startup.h"
#include "support/program/ProgramFolder.h"
#include "support/test_support.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace shelltest {

// Stands in for a window of another subsystem: records what it is handed.
class StandIn : public QWidget, public core::WindowArguments, public core::SaveNotifier {
    Q_OBJECT
public:
    explicit StandIn(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }
    // Records the arguments, whether the window was already visible at hand-over, and how many
    // hand-overs there were. The registry tests expect one hand-over made before the window is
    // shown.
    void setWindowArguments(const QVariantMap& arguments) override
    {
        received = arguments;
        visibleWhenHanded = isVisible();
        ++handed;
    }
    // The connection uses receiver as its context, so Qt drops it when the receiver is destroyed.
    void onSaved(QObject* receiver, std::function<void()> action) override
    {
        connect(this, &StandIn::saved, receiver, std::move(action));
    }
    QVariantMap received;
    bool visibleWhenHanded = false;
    int handed = 0;

signals:
    // As the exam-site form announces a stored record.
    void saved();
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary directory must exist before the program folder is created in it.
        ASSERT_TRUE(dir.isValid());
        // Also fills adminPassword with the password of the delivered "system" operator.
        context = testsupport::openDeliveredProgramFolder(tree, &adminPassword);
        ASSERT_TRUE(context);
        core::registerShellWindows(context->windows);
        // The handler captures this, so TearDown must clear it before the fixture goes away.
        core::setProgramEndHandler([this](int code) { endedWith.append(code); });
    }

    void TearDown() override
    {
        // Resetting the context deletes the windows it holds, the main window among them.
        context.reset();
        core::setProgramEndHandler({});
        // Deletes widgets queued with deleteLater, such as closed windows, before the next test
        // starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    core::db::Database& db() { return *context->database; }

    void exec(const QString& sql, const QVariantList& params = {}) { testsupport::exec(db(), sql, params); }

    // A quick hash keeps the tests fast; the login reads the iterations from it.
    void addOperator(const QString& userNo, const QString& userName, const QString& password, const QVariant& manager,
                     const QVariant& checker, const QVariant& normal)
    {
        // The right columns take QVariants so tests can store 1, 0, -1 or NULL. The column
        // user_cheaker is spelled as in the schema.
        exec(QStringLiteral(
                 "INSERT INTO users(user_no, user_name, user_password, user_manager, user_cheaker, user_normal) "
                 "VALUES(?,?,?,?,?,?)"),
             {userNo, userName, core::PasswordHash::make(password, 1000), manager, checker, normal});
    }

    void addExamSite()
    {
        exec(QStringLiteral(
            "INSERT INTO unit(examunit_no, examunit_name, examunit_computer_no) VALUES('3201','考点','01')"));
    }

    // Stand-ins under every window name the main window opens, except those given.
    void registerStandIns(const QStringList& except = {})
    {
        for (const core::MainWindowItem& item : core::mainWindowItems()) {
            // Skips items that open no window, names already registered (the shell's own windows
            // among them) and the listed exceptions.
            if (item.window.isEmpty() || context->windows.has(item.window) || except.contains(item.window))
                continue;
            registerStandIn(item.window);
        }
    }

    void registerStandIn(const QString& name)
    {
        context->windows.registerWindow(name, [](core::AppContext&, QWidget* parent) { return new StandIn(parent); });
    }

    // Null when no window of that name is open or when the open one is not a StandIn.
    StandIn* standIn(const QString& name) { return qobject_cast<StandIn*>(context->windows.find(name)); }

    // Opens the login window, or returns the one already open.
    QWidget* openLogin(bool modal = false) { return context->windows.open(core::WindowName::Login, modal); }

    // Fills both boxes and clicks the login button, so the login runs as a mouse click would run
    // it.
    static void typeAndLogin(QWidget* login, const QString& userNo, const QString& password)
    {
        login->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->setText(userNo);
        login->findChild<QLineEdit*>(QStringLiteral("txtPassWord"))->setText(password);
        login->findChild<QPushButton*>(QStringLiteral("cmdLogin"))->click();
    }

    // Null when no main window is open.
    core::FrmMain* mainWindow() { return qobject_cast<core::FrmMain*>(context->windows.find(core::WindowName::Main)); }

    // The names of the enabled menu items and toolbar buttons.
    QSet<QString> enabledItems()
    {
        QSet<QString> enabled;
        for (const core::MainWindowItem& item : core::mainWindowItems()) {
            // An item with no action fails the test and is left out of the set.
            auto* action = mainWindow()->findChild<QAction*>(item.name);
            EXPECT_TRUE(action) << item.name.toStdString();
            if (action && action->isEnabled())
                enabled.insert(item.name);
        }
        return enabled;
    }

    void trigger(const QString& item) { mainWindow()->findChild<QAction*>(item)->trigger(); }

    QTemporaryDir dir;
    // Declared after dir because its initializer reads dir.path(); with the order swapped it would
    // read an unconstructed directory.
    core::ProgramTree tree{dir.path()};
    QString adminPassword;
    std::unique_ptr<core::AppContext> context;
    core::ScriptedDialogs dialogs;
    QList<int> endedWith;
};

} // namespace shelltest
