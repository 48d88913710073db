#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace core {

// Ends the run: leaves the event loop, so main() releases the windows, the
// database and the rest in order. Nothing is saved.
void endProgram(int exitCode = 0);

// Replaces what endProgram() does (tests observe the ending without leaving
// their own event loop); an empty handler restores the default.
void setProgramEndHandler(std::function<void(int exitCode)> handler);

// A failure that the operation does not handle itself: the description in a
// critical box titled with the product title, then the end of the run.
void reportUntrappedFailure(QWidget* parent, const QString& description);

} // namespace core
