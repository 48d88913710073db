/*
 * Binds each import form type to its window name in the shared registry: FrmImport to Import, and
 * Frmimportpic to PhotoImport.
 */
#include "import/ui/ImportWindows.h"

#include "core/shell/WindowNames.h"
#include "core/shell/ui/WindowRegistry.h"
#include "import/ui/FrmImport.h"
#include "import/ui/Frmimportpic.h"

namespace importer {

void registerImportWindows(core::WindowRegistry& windows)
{
    windows.registerForm<FrmImport>(core::WindowName::Import);
    windows.registerForm<Frmimportpic>(core::WindowName::PhotoImport);
}

} // namespace importer
