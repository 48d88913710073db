/*
 * Registers each site form with the window registry under its window name: exam site, sessions,
 * operators and password change. The registry can then open each form by that name.
 */
#include "core/site/ui/SiteWindows.h"

#include "core/shell/WindowNames.h"
#include "core/shell/ui/WindowRegistry.h"
#include "core/site/ui/Fchangepass.h"
#include "core/site/ui/FrmManager.h"
#include "core/site/ui/FrmUnitInfo2.h"
#include "core/site/ui/Frmclass.h"

namespace core {

void registerSiteWindows(WindowRegistry& windows)
{
    windows.registerForm<FrmUnitInfo2>(WindowName::ExamSite);
    windows.registerForm<Frmclass>(WindowName::Sessions);
    windows.registerForm<FrmManager>(WindowName::Operators);
    windows.registerForm<Fchangepass>(WindowName::ChangePassword);
}

} // namespace core
