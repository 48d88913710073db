#pragma once

#include <QSizeF>
#include <QString>
#include <optional>

namespace desk {

// The size of the desk's crop rectangle as the operator types it, in pixels,
// and as the settings row stores it, in twips.
namespace PhotoSize {

// Filled in by the default button.
inline constexpr int DefaultWidth = 150;
inline constexpr int DefaultHeight = 210;
// Shown while the settings row holds no size.
inline constexpr int UnsetWidth = 167;
inline constexpr int UnsetHeight = 237;
// The largest size accepted (equal values pass).
inline constexpr double MaximumWidth = 350;
inline constexpr double MaximumHeight = 260;

enum class Verdict { Accepted, NotNumbers, NotPositive, TooLarge };

struct Check {
    Verdict verdict = Verdict::NotNumbers;
    // The stored values when accepted: pixels x 15, rounded to whole twips
    // half away from zero (150.5 gives 2258).
    qint64 widthTwips = 0;
    qint64 heightTwips = 0;
};

// A number as the boxes take it: an optional sign, digits with an optional
// decimal point, an optional exponent, blanks around it. "inf", "nan",
// hexadecimal and grouped digits are not numbers.
std::optional<double> readNumber(const QString& text);

// The checks of the save in their order: both numbers, both above 0, then
// width <= 350 and height <= 260.
Check check(const QString& width, const QString& height);

// The message of a refused size; empty for an accepted one.
QString message(Verdict verdict);

// What a box shows for a stored size in twips: the quotient by 15 as
// decimal text (2250 gives "150", 2257 a fraction).
QString pixelsText(double twips);

} // namespace PhotoSize

} // namespace desk
