#include "ShellWindows.h"

#include "FrmLogin.h"
#include "FrmMain.h"
#include "MainWindowItems.h"
#include "SharedDialogs.h"
#include "WindowRegistry.h"

namespace core {

void registerShellWindows(WindowRegistry& windows)
{
    windows.registerWindow(WindowName::Login,
                           [](AppContext& context, QWidget* parent) { return new FrmLogin(context, parent); });
    windows.registerWindow(WindowName::Main,
                           [](AppContext& context, QWidget* parent) { return new FrmMain(context, parent); });
    windows.registerWindow(WindowName::About, [](AppContext&, QWidget* parent) { return new Frmabout(parent); });
}

} // namespace core
