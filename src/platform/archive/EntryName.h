#pragma once

#include <QString>
#include <QStringList>

namespace platform::archive {

// Splits an entry name of a package archive into its parts. A name is safe
// when it is relative, separated by "/" only, and every part is a plain name:
// not empty, not "." or "..", no "\", ":", NUL or other control characters.
// One trailing "/" (a folder entry) is allowed. False, with *error, otherwise.
bool splitEntryName(const QString& name, QStringList* parts, QString* error);

// True when part can be one part of an entry name (see splitEntryName).
bool safeEntryPart(const QString& part);

} // namespace platform::archive
