#pragma once

class QFileDialog;

namespace core {

// Makes a Qt file dialog speak Chinese throughout: Qt's own dialog, its
// column headers, types and dates in the program's locale. The file pickers
// of useQtDialogs() use it.
void prepareFileDialog(QFileDialog& dialog);

// Makes MessageBox, InputBox and FileDialog show Qt dialogs when they are
// not scripted. main() calls it once the application object exists.
void useQtDialogs();

// Qt's own dialogs and buttons speak Chinese (Qt's translations), and dates
// and numbers follow the Chinese locale. False, with nothing loaded, when the
// translations are not installed; the program then runs on with Qt's English.
bool useChineseLanguage();

} // namespace core
