#pragma once

namespace core {

class WindowRegistry;

// Registers the windows of the shell: frmLogin, frmMain and Frmabout.
void registerShellWindows(WindowRegistry& windows);

} // namespace core
