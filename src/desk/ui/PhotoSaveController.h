#pragma once

#include "core/shell/ui/Startup.h"
#include "desk/PhotoSaveFlow.h"

#include <QObject>

namespace desk {

class FrmPhoto;

// Runs the desk's save flow when the desk asks for it (Cmdsave, or Enter on
// the still).
class PhotoSaveController : public QObject {
    Q_OBJECT
public:
    PhotoSaveController(FrmPhoto& desk, core::AppContext& context, PhotoSaveServices services);

    // Attaches a controller with the standard services to a desk.
    static PhotoSaveController* attach(FrmPhoto& desk, core::AppContext& context);

    void save();

private:
    PhotoSaveFlow m_flow;
};

} // namespace desk
