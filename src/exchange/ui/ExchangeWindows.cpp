#include "exchange/ui/ExchangeWindows.h"

#include "core/shell/ui/Startup.h"
#include "exchange/ui/frmUploadOnline.h"

namespace exchange {

void registerExchangeWindows(core::WindowRegistry& windows)
{
    windows.registerWindow(frmUploadOnline::WindowName, [](core::AppContext& context, QWidget* parent) {
        return new frmUploadOnline(context, parent);
    });
}

} // namespace exchange
