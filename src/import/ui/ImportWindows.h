#pragma once

namespace core {
class WindowRegistry;
}

namespace importer {

// Registers the import windows: the import form (frmImport) and the photo
// lookup window (Frmimportpic).
void registerImportWindows(core::WindowRegistry& windows);

} // namespace importer
