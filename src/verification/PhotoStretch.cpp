/*
 * Scales a picture to the largest size that fits its box while keeping its proportions.
 */
#include "verification/PhotoStretch.h"

#include <cmath>

namespace verification {

std::optional<QSizeF> stretchToBox(const QSizeF& pictureTwips, const QSizeF& boxTwips)
{
    const double pW = std::round(pictureTwips.width());
    const double pH = std::round(pictureTwips.height());
    const double bW = std::trunc(boxTwips.width());
    const double bH = std::trunc(boxTwips.height());
    if (!(pW > 0 && pH > 0 && bW > 0 && bH > 0))
        return std::nullopt;
    // bH / bW < pH / pW, compared without dividing: relatively taller.
    if (bH * pW < pH * bW)
        return QSizeF(bH * pW / pH, bH);
    return QSizeF(bW, bW * pH / pW);
}

} // namespace verification
