#pragma once

#include <QString>

namespace core {

// True when path names an existing regular file that is not hidden: how the
// photo windows tell whether a photo is there.
bool fileExists(const QString& path);

} // namespace core
