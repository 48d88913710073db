/*
 * Registers the login, main and about window classes in the window registry under their window
 * names, so they can be opened by name.
 */
#include "core/shell/ui/ShellWindows.h"

#include "core/shell/WindowNames.h"
#include "core/shell/ui/FrmLogin.h"
#include "core/shell/ui/FrmMain.h"
#include "core/shell/ui/SharedDialogs.h"
#include "core/shell/ui/WindowRegistry.h"

namespace core {

void registerShellWindows(WindowRegistry& windows)
{
    windows.registerForm<FrmLogin>(WindowName::Login);
    windows.registerForm<FrmMain>(WindowName::Main);
    windows.registerForm<Frmabout>(WindowName::About);
}

} // namespace core
