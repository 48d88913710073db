#pragma once

#include <QSizeF>

namespace core {

// The size at which the registration photo is shown in its box: scaled by
// min(1, box width / picture width, box height / picture height), so it
// keeps its proportions, fits the box and is never enlarged. Sizes in twips.
// An empty picture or box gives the box itself.
QSizeF fitPicture(const QSizeF& picture, const QSizeF& box);

} // namespace core
