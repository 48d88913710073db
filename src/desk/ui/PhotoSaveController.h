#pragma once

#include "core/shell/ui/Startup.h"
#include "desk/PhotoSave.h"

#include <QObject>

namespace desk {

class FrmPhoto;

// Runs the photo save when the desk asks for it (Cmdsave, or Enter on the
// still) and leads the desk through the save's messages back to its waiting
// state.
class PhotoSaveController : public QObject {
    Q_OBJECT
public:
    PhotoSaveController(FrmPhoto& desk, core::AppContext& context, PhotoSaveServices services);

    // Attaches a controller with the standard services to a desk.
    static PhotoSaveController* attach(FrmPhoto& desk, core::AppContext& context);

    void save();

private:
    FrmPhoto& m_desk;
    PhotoSave m_save;
};

} // namespace desk
