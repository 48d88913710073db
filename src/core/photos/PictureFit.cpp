#include "core/photos/PictureFit.h"

#include <algorithm>

namespace core {

QSizeF fitPicture(const QSizeF& picture, const QSizeF& box)
{
    if (picture.width() <= 0 || picture.height() <= 0 || box.width() <= 0 || box.height() <= 0)
        return box;
    const double scale = std::min({1.0, box.width() / picture.width(), box.height() / picture.height()});
    // Stored as single-precision twips, as the box's own size is.
    return QSizeF(float(picture.width() * scale), float(picture.height() * scale));
}

} // namespace core
