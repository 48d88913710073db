#pragma once

namespace core {
class WindowRegistry;
}

namespace exchange {

// Registers the maintenance windows: the session cleanup (frmClear) and the
// database compaction (frmPack).
void registerMaintenanceWindows(core::WindowRegistry& windows);

} // namespace exchange
