#include "ProgramTree.h"
#include "Startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Candicam"));

    core::Startup startup(core::ProgramTree::ofExecutable());
    auto context = startup.run([](core::AppContext&) {
        // The login window takes over from here.
    });
    if (!context)
        return 1;
    return 0;
}
