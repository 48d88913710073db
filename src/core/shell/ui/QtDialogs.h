#pragma once

namespace core {

// Makes MessageBox, InputBox and FileDialog show Qt dialogs when they are
// not scripted. main() calls it once the application object exists.
void useQtDialogs();

// Qt's own dialogs and buttons speak Chinese (Qt's translations), and dates
// and numbers follow the Chinese locale. False, with nothing loaded, when the
// translations are not installed; the program then runs on with Qt's English.
bool useChineseLanguage();

} // namespace core
