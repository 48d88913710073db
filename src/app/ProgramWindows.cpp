#include "app/ProgramWindows.h"

#include "core/shell/ui/ShellWindows.h"
#include "core/shell/ui/WindowRegistry.h"
#include "core/site/ui/SiteWindows.h"
#include "desk/ui/FrmPhoto.h"
#include "exchange/ui/ExchangeWindows.h"
#include "exchange/ui/FrmOutput.h"
#include "exchange/ui/Frmsjhb.h"
#include "exchange/ui/MaintenanceWindows.h"
#include "import/ui/FrmImport.h"
#include "verification/ui/VerificationWindows.h"

namespace app {

void registerProgramWindows(core::WindowRegistry& windows)
{
    core::registerShellWindows(windows);
    core::registerSiteWindows(windows);
    desk::registerDeskWindows(windows);
    importer::registerImportWindows(windows);
    verification::registerVerificationWindows(windows);
    verification::registerResultWindows(windows);
    exchange::registerExchangeWindows(windows);
    exchange::registerMaintenanceWindows(windows);
    exchange::registerExportWindows(windows);
    exchange::registerMergeWindows(windows);
}

} // namespace app
