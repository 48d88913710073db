/*
 * Registers each verification and result form with the window registry under a window name from
 * core::WindowName, so the shell can open and look up these forms by name. The function keeps no
 * state; each call binds one form type to one name.
 */
#include "verification/ui/VerificationWindows.h"

#include "core/shell/WindowNames.h"
#include "core/shell/ui/WindowRegistry.h"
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

// The finder later looks up VerificationScreen through the registry and casts it to
// FrmfiguresCogn, so that name and type must stay paired here for the finder's refresh of the
// screen to reach it.
void registerVerificationWindows(core::WindowRegistry& windows)
{
    windows.registerForm<Frmselcognclass>(core::WindowName::CheckSession);
    windows.registerForm<FrmfiguresCogn>(core::WindowName::VerificationScreen);
    windows.registerForm<frmfind>(core::WindowName::Finder);
    windows.registerForm<Frmrecord>(core::WindowName::VerdictHistory);
    windows.registerForm<frmAutoPicComp>(core::WindowName::AutoCompare);
    windows.registerForm<Frmresultsearch>(core::WindowName::ResultSearch);
    windows.registerForm<FrmfiguresCogn2>(core::WindowName::CandidateViewer);
    windows.registerForm<frmQryAuditing>(core::WindowName::Audit);
    windows.registerForm<Frmstat>(core::WindowName::Statistics);
}

} // namespace verification
