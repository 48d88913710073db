/*
 * Removes only U+0020 spaces from both ends of a text. Tabs stay, and an all-blank text becomes
 * empty.
 */
#include "core/text/Blanks.h"

namespace core {

QString trimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == u' ')
        ++start;
    while (end > start && text.at(end - 1) == u' ')
        --end;
    return text.mid(start, end - start);
}

} // namespace core
