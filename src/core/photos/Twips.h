#pragma once

#include <QRect>
#include <QRectF>
#include <cmath>

namespace core {

// Lengths that the desk fixes in twips are drawn at 15 twips to a pixel,
// whatever the display's density.
inline constexpr double TwipsPerPixel = 15.0;

inline int twipsToPixels(double twips)
{
    return int(std::lround(twips / TwipsPerPixel));
}

// A box in twips (left, top, width, height) as pixels.
inline QRect pixelRect(const QRectF& twips)
{
    return QRect(twipsToPixels(twips.left()), twipsToPixels(twips.top()), twipsToPixels(twips.width()),
                 twipsToPixels(twips.height()));
}

} // namespace core
