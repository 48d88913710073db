#include "app/InterruptedWork.h"
#include "app/ProgramWindows.h"
#include "core/paths/PrivateFiles.h"
#include "core/paths/ProgramTree.h"
#include "core/shell/ImageLibraryBoxes.h"
#include "core/shell/WindowNames.h"
#include "core/shell/ui/QtDialogs.h"
#include "core/shell/ui/Startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Photos and databases are personal data: what the program creates is
    // its user's alone.
    core::restrictNewFilesToOwner();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Candicam"));
    core::useQtDialogs();
    core::showImageLibraryMessagesAsBoxes();
    core::useChineseLanguage();

    core::Startup startup(core::ProgramTree::ofExecutable(), app::finishInterruptedWork);
    auto context = startup.run([](core::AppContext& context) {
        // Every window of the system is opened by its name; a subsystem's
        // windows are registered here, and the main window offers an item
        // once its window is registered.
        app::registerProgramWindows(context.windows);
        context.windows.open(core::WindowName::Login);
    });
    if (!context)
        return 1;
    // Runs until the main window's exit rule, or until the last window closes
    // (the login or the first exam-site form closed without going on).
    return app.exec();
}
