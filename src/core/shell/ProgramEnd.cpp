/*
 * Ends the run through one replaceable handler kept in a function-local static. When no handler is
 * set, it leaves the Qt event loop instead. Untrapped failures show a critical box and then end
 * the run with code 1.
 */
#include "core/shell/ProgramEnd.h"

#include "core/shell/MessageBox.h"

#include <QCoreApplication>

namespace core {

namespace {
std::function<void(int)>& endHandler()
{
    static std::function<void(int)> handler;
    return handler;
}
} // namespace

void endProgram(int exitCode)
{
    // An empty std::function tests false, so clearing the handler brings back the default.
    if (endHandler())
        endHandler()(exitCode);
    else
        QCoreApplication::exit(exitCode);
}

void setProgramEndHandler(std::function<void(int exitCode)> handler)
{
    endHandler() = std::move(handler);
}

void reportUntrappedFailure(QWidget* parent, const QString& description)
{
    MessageBox::critical(parent, MessageBox::productTitle(), description);
    endProgram(1);
}

} // namespace core
