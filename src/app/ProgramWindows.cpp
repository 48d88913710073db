/*
 * Registers the windows of the shell, the exam site, the desk, import, verification and exchange
 * into one registry, in that order; each subsystem's own function adds its windows under their
 * names.
 */
#include "app/ProgramWindows.h"

#include "core/shell/ui/ShellWindows.h"
#include "core/site/ui/SiteWindows.h"
#include "desk/ui/DeskWindows.h"
#include "exchange/ui/ExchangeWindows.h"
#include "import/ui/ImportWindows.h"
#include "verification/ui/VerificationWindows.h"

namespace app {

void registerProgramWindows(core::WindowRegistry& windows)
{
    core::registerShellWindows(windows);
    core::registerSiteWindows(windows);
    desk::registerDeskWindows(windows);
    importer::registerImportWindows(windows);
    verification::registerVerificationWindows(windows);
    exchange::registerExchangeWindows(windows);
}

} // namespace app
