#pragma once

namespace core {
class WindowRegistry;
}

namespace exchange {

// Registers the windows of the data exchange: the online reporting
// (frmUploadOnline), the session cleanup (frmClear), the database compaction
// (frmPack), the export (frmOutput) and the merge (Frmsjhb).
void registerExchangeWindows(core::WindowRegistry& windows);

} // namespace exchange
