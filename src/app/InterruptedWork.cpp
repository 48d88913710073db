#include "app/InterruptedWork.h"

#include "core/context/ProgramContext.h"
#include "desk/PhotoSaveNote.h"
#include "exchange/MergeFinish.h"
#include "exchange/SessionCleanup.h"

#include <QDebug>

namespace app {

void finishInterruptedWork(core::ProgramContext& context)
{
    exchange::SessionCleanup(context).finishInterrupted();
    // Logs what it did; its photos come from the unpacked package, so the
    // work folder is emptied after it (and refuses while its record stays).
    exchange::finishInterruptedMerge(context);
    if (QString error; !exchange::clearWorkFolder(context.tree, &error))
        qWarning("work folder: %s", qUtf8Printable(error));
    // Before any desk can save: a note of a save under way would lose its
    // photo.
    if (QString error; !desk::removeInterruptedPhotoSaves(context, &error))
        qWarning("interrupted photo saves: %s", qUtf8Printable(error));
}

} // namespace app
