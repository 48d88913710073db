/*
 * Validates archive entry names part by part. splitEntryName strips one trailing slash, splits on
 * '/', and rejects the name when any part fails safeEntryPart.
 */
#include "platform/archive/EntryName.h"

namespace platform::archive {

bool safeEntryPart(const QString& part)
{
    if (part.isEmpty() || part == u'.' || part == QStringLiteral(".."))
        return false;
    for (const QChar c : part) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

bool splitEntryName(const QString& name, QStringList* parts, QString* error)
{
    QString body = name;
    // Only one slash is chopped: "a/b//" becomes "a/b/", whose last part is empty and so refused.
    // "/a" splits into an empty first part and is refused as well.
    if (body.endsWith(u'/'))
        body.chop(1);
    const QStringList split = body.split(u'/');
    for (const QString& part : split) {
        if (!safeEntryPart(part)) {
            if (error)
                *error = QStringLiteral("不安全的文件名：%1").arg(name);
            return false;
        }
    }
    // *parts is written only on success, so the caller's list stays untouched on refusal.
    if (parts)
        *parts = split;
    return true;
}

} // namespace platform::archive
