#include "app/InterruptedWork.h"

#include "exchange/SessionCleanup.h"

namespace app {

void finishInterruptedWork(core::ProgramContext& context)
{
    exchange::SessionCleanup(context).finishInterrupted();
}

} // namespace app
