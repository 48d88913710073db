#pragma once

namespace core {

// Makes MessageBox, InputBox and FileDialog show Qt dialogs when they are
// not scripted. main() calls it once the application object exists.
void useQtDialogs();

} // namespace core
