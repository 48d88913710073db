/*
 * Ties each of the five exchange window classes to its core::WindowName through the registry's
 * registerForm; the function holds no state and only forwards these five calls.
 */
#include "exchange/ui/ExchangeWindows.h"

#include "core/shell/WindowNames.h"
#include "core/shell/ui/WindowRegistry.h"
#include "exchange/ui/FrmOutput.h"
#include "exchange/ui/Frmsjhb.h"
#include "exchange/ui/frmClear.h"
#include "exchange/ui/frmPack.h"
#include "exchange/ui/frmUploadOnline.h"

namespace exchange {

void registerExchangeWindows(core::WindowRegistry& windows)
{
    windows.registerForm<frmUploadOnline>(core::WindowName::UploadOnline);
    windows.registerForm<frmClear>(core::WindowName::Clear);
    windows.registerForm<frmPack>(core::WindowName::Pack);
    windows.registerForm<FrmOutput>(core::WindowName::Output);
    windows.registerForm<Frmsjhb>(core::WindowName::Merge);
}

} // namespace exchange
