#include "desk/PhotoSize.h"

#include "core/photos/Twips.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace desk::PhotoSize {

namespace {

qint64 toTwips(double pixels)
{
    // std::round rounds halves away from zero.
    return qint64(std::round(pixels * core::TwipsPerPixel));
}

} // namespace

std::optional<double> readNumber(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("^[ \\t]*([+-]?)((?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE]([+-]?)[0-9]+)?)[ \\t]*$"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const double sign = match.captured(1) == QLatin1String("-") ? -1.0 : 1.0;
    // Read without regard to the locale. A number out of the range of a
    // double is still a number, refused by the range checks: an infinity when
    // its exponent is positive, else 0.
    bool ok = false;
    const double magnitude = match.captured(2).toLatin1().toDouble(&ok);
    if (ok)
        return sign * magnitude;
    return match.captured(3) == QLatin1String("-") ? 0.0 : sign * std::numeric_limits<double>::infinity();
}

Check check(const QString& width, const QString& height)
{
    Check result;
    const auto w = readNumber(width);
    const auto h = readNumber(height);
    if (!w || !h) {
        result.verdict = Verdict::NotNumbers;
        return result;
    }
    if (!(*w > 0) || !(*h > 0)) {
        result.verdict = Verdict::NotPositive;
        return result;
    }
    if (*w > MaximumWidth || *h > MaximumHeight) {
        result.verdict = Verdict::TooLarge;
        return result;
    }
    result.verdict = Verdict::Accepted;
    result.widthTwips = toTwips(*w);
    result.heightTwips = toTwips(*h);
    return result;
}

QString message(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Accepted:
        break;
    case Verdict::NotNumbers:
        return QStringLiteral("宽度和高度必须是数字!");
    case Verdict::NotPositive:
        return QStringLiteral("宽度和高度必须大于0!");
    case Verdict::TooLarge:
        return QStringLiteral("宽度不能大于350，高度不能大于260!");
    }
    return QString();
}

QString pixelsText(double twips)
{
    return QString::number(twips / core::TwipsPerPixel, 'g', 15);
}

} // namespace desk::PhotoSize
