/*
 * Tests a path for an existing regular, non-hidden file; empty means absent.
 */
#include "core/photos/PhotoFiles.h"

#include <QFileInfo>

namespace core {

bool fileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden();
}

} // namespace core
