#include "verification/ui/VerificationWindows.h"

#include "core/shell/ui/Startup.h"
#include "verification/ui/FrmfiguresCogn.h"
#include "verification/ui/FrmfiguresCogn2.h"
#include "verification/ui/Frmrecord.h"
#include "verification/ui/Frmresultsearch.h"
#include "verification/ui/Frmselcognclass.h"
#include "verification/ui/Frmstat.h"
#include "verification/ui/frmAutoPicComp.h"
#include "verification/ui/frmQryAuditing.h"
#include "verification/ui/frmfind.h"

namespace verification {

namespace {

template <class Window>
void add(core::WindowRegistry& windows)
{
    windows.registerWindow(Window::WindowName,
                           [](core::AppContext& context, QWidget* parent) { return new Window(context, parent); });
}

} // namespace

void registerVerificationWindows(core::WindowRegistry& windows)
{
    add<Frmselcognclass>(windows);
    add<FrmfiguresCogn>(windows);
    add<frmfind>(windows);
    add<Frmrecord>(windows);
    add<frmAutoPicComp>(windows);
}

void registerResultWindows(core::WindowRegistry& windows)
{
    add<Frmresultsearch>(windows);
    add<FrmfiguresCogn2>(windows);
    add<frmQryAuditing>(windows);
    add<Frmstat>(windows);
}

} // namespace verification
