#pragma once

#include "core/paths/ProgramTree.h"
#include "platform/imvertia/ImvertiaLibrary.h"

#include <QString>

#include <functional>

namespace core {

// The image library (libImvertia) of the program folder: one for the run,
// loaded by name on its first call.
platform::ImvertiaLibrary& imageLibrary(const ProgramTree& tree);

// Where the library's JPEG messages go: title "JPEG Fatal Error" (fatal) or
// "JPEG Error", and libjpeg's text. Called on the converting thread, which
// waits for the handler to return. Until one is set they go to standard
// error; the shell shows them to the operator as message boxes.
using ImageLibraryMessages = std::function<void(const QString& title, const QString& text, bool fatal)>;
void setImageLibraryMessages(ImageLibraryMessages handler);

} // namespace core
