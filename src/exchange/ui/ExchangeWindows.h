#pragma once

namespace core {
class WindowRegistry;
}

namespace exchange {

// Registers the windows of the data exchange: frmUploadOnline.
void registerExchangeWindows(core::WindowRegistry& windows);

} // namespace exchange
