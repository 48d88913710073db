#include "FrmImport.h"
#include "FrmPhoto.h"
#include "PrivateFiles.h"
#include "ProgramTree.h"
#include "ShellWindows.h"
#include "SiteWindows.h"
#include "Startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Photos and databases are personal data: what the program creates is
    // its user's alone.
    core::restrictNewFilesToOwner();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Candicam"));

    core::Startup startup(core::ProgramTree::ofExecutable());
    auto context = startup.run([](core::AppContext& context) {
        // Every window of the system is opened by its name; a subsystem's
        // windows are registered here, and the main window offers an item
        // once its window is registered.
        core::registerShellWindows(context.windows);
        core::registerSiteWindows(context.windows);
        desk::registerDeskWindows(context.windows);
        context.windows.registerWindow(QStringLiteral("frmImport"), [](core::AppContext& c, QWidget* parent) {
            return new importer::FrmImport(c, parent);
        });
        context.windows.open(QStringLiteral("frmLogin"));
    });
    if (!context)
        return 1;
    // Runs until the main window's exit rule, or until the last window closes
    // (the login or the first exam-site form closed without going on).
    return app.exec();
}
