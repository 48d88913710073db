#include "core/shell/ui/ShellWindows.h"

#include "core/shell/MainWindowItems.h"
#include "core/shell/ui/FrmLogin.h"
#include "core/shell/ui/FrmMain.h"
#include "core/shell/ui/SharedDialogs.h"
#include "core/shell/ui/WindowRegistry.h"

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
