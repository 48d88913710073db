/*
 * Registers the cleanup and compaction windows under each class's WindowName, each with a
 * capture-free factory lambda that builds the window from the application context and parent
 * widget.
 */
#include "exchange/ui/MaintenanceWindows.h"

#include "core/shell/ui/Startup.h"
#include "exchange/ui/frmClear.h"
#include "exchange/ui/frmPack.h"

namespace exchange {

namespace {

template <class Window>
void add(core::WindowRegistry& windows)
{
    windows.registerWindow(Window::WindowName,
                           [](core::AppContext& context, QWidget* parent) { return new Window(context, parent); });
}

} // namespace

void registerMaintenanceWindows(core::WindowRegistry& windows)
{
    add<frmClear>(windows);
    add<frmPack>(windows);
}

} // namespace exchange
