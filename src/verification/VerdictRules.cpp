/*
 * Turns stored candidate statuses into what the verdict options show, and decides whether a chosen
 * option is a verdict to store. statusValue parses the stored field, verdictOptions derives the
 * checked option and the enabled options from it, and verdictChanged compares the operator's
 * choice with the loaded status.
 */
#include "verification/VerdictRules.h"

namespace verification {

QString verdictCaption(int verdict)
{
    switch (verdict) {
    case Normal:
        return QStringLiteral("正常");
    case NotPhotographed:
        return QStringLiteral("未摄像");
    case Substitute:
        return QStringLiteral("替考");
    case Suspected:
        return QStringLiteral("疑似");
    case NotVerified:
        return QStringLiteral("未认证");
    default:
        return {};
    }
}

std::optional<int> statusValue(const QVariant& stored)
{
    if (!stored.isValid() || stored.isNull())
        return std::nullopt;
    bool ok = false;
    // The text is trimmed first, so " 2 " gives 2. A text such as "abc", or an empty text, gives
    // nullopt.
    const int value = stored.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

VerdictOptions verdictOptions(std::optional<int> status)
{
    VerdictOptions options;
    // Nullopt, -1, or any value of 5 or more keeps the defaults: nothing is chosen and all five
    // options stay enabled.
    if (!status || *status < 0 || *status >= VerdictCount)
        return options;
    options.chosen = *status;
    if (*status == NotPhotographed) {
        // A candidate without a photo can only be marked as not verified.
        options.enabled[Normal] = false;
        options.enabled[Substitute] = false;
        options.enabled[Suspected] = false;
    } else {
        // Every other verdict, including 4 (NotVerified), turns off only the not-photographed
        // option.
        options.enabled[NotPhotographed] = false;
    }
    return options;
}

bool verdictChanged(std::optional<int> chosen, std::optional<int> loaded)
{
    // Chosen 2 with loaded nullopt is a change; chosen 0 with loaded 0 is not. Nothing chosen is
    // never a change.
    return chosen.has_value() && chosen != loaded;
}

QString positionText(int position, int count)
{
    return QString::number(position) + QLatin1Char('/') + QString::number(count);
}

} // namespace verification
