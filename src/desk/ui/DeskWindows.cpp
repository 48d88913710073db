/*
 * Registers the desk's three windows. The desk's factory shares one AutomaticUpload across every
 * desk it makes and attaches the photo save controller to each new desk.
 */
#include "desk/ui/DeskWindows.h"

#include "core/shell/WindowNames.h"
#include "core/shell/ui/Startup.h"
#include "core/shell/ui/WindowRegistry.h"
#include "desk/AutomaticUpload.h"
#include "desk/ui/FrmPhoto.h"
#include "desk/ui/FrmSize.h"
#include "desk/ui/PhotoSaveController.h"
#include "desk/ui/frmCandicam.h"

#include <memory>

namespace desk {

void registerDeskWindows(core::WindowRegistry& windows)
{
    // One automatic upload for the run: every desk opened goes on from it.
    auto upload = std::make_shared<std::shared_ptr<AutomaticUpload>>();
    windows.registerWindow(core::WindowName::Desk, [upload](core::AppContext& context, QWidget* parent) {
        // The upload is made on the first desk opened, because the context it needs arrives only
        // with the open call; later desks reuse it.
        if (!*upload)
            *upload = std::make_shared<AutomaticUpload>(context);
        auto* desk = new FrmPhoto(context, parent, *upload);
        PhotoSaveController::attach(*desk, context);
        return desk;
    });
    windows.registerForm<FrmSize>(core::WindowName::PhotoSize);
    windows.registerForm<frmCandicam>(core::WindowName::PhotoViewer);
}

} // namespace desk
