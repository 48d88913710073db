#pragma once

#include <QString>

namespace core {

// text without leading and trailing blanks: spaces only, as the list engines
// and the stored stamps trim; tabs and other white space stay.
QString trimBlanks(const QString& text);

} // namespace core
