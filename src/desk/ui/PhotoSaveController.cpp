/*
 * Runs the desk's save flow whenever the desk emits saveRequested, with the desk as the flow's
 * view. The controller is parented to the desk, so it is deleted with it.
 */
#include "desk/ui/PhotoSaveController.h"

#include "desk/ui/FrmPhoto.h"

namespace desk {

PhotoSaveController::PhotoSaveController(FrmPhoto& desk, core::AppContext& context, PhotoSaveServices services)
    : QObject(&desk)
    , m_flow(context, std::move(services), desk)
{
    connect(&desk, &FrmPhoto::saveRequested, this, &PhotoSaveController::save);
}

// The caller need not keep the returned pointer; the desk owns it.
PhotoSaveController* PhotoSaveController::attach(FrmPhoto& desk, core::AppContext& context)
{
    return new PhotoSaveController(desk, context, PhotoSaveServices::standard(context));
}

void PhotoSaveController::save()
{
    m_flow.save();
}

} // namespace desk
