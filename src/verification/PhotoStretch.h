#pragma once

#include <QSizeF>
#include <optional>

namespace verification {

// The size at which the candidate viewer shows a registration photo in its
// box: always scaled, keeping its proportions, until it touches the box in
// one direction (a small picture is enlarged, a large one reduced). The
// picture's size is taken to whole twips first, the box's is whole; the
// products are formed before the division and the quotient is not rounded.
// nullopt for a picture or box without area: there is nothing to show.
std::optional<QSizeF> stretchToBox(const QSizeF& pictureTwips, const QSizeF& boxTwips);

} // namespace verification
