#pragma once

#include "core/text/Blanks.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace importer {

// How a list's database engine reads the number at the start of a text
// (its `val` function). The selection by session range depends on it.
enum class ValRules {
    // Access and Excel lists: blanks, tabs and line feeds anywhere in the
    // text are ignored, "&H" and "&O" introduce hexadecimal and octal
    // numbers, an exponent may be written with E or D.
    Jet,
    // dBase lists: leading blanks are skipped and reading stops at the first
    // character that does not continue the number; no radix prefixes.
    FoxPro,
};

// The leading number of text, 0 when there is none; nullopt for Null.
std::optional<double> val(const QVariant& value, ValRules rules);
double val(const QString& text, ValRules rules);

// True when an operator's entry reads as a number: blanks around it, an
// optional sign, digits with an optional fraction and exponent, or a
// hexadecimal/octal number written "&H1F"/"&O17".
bool isNumeric(const QString& text);
// The value of an entry that isNumeric() accepted.
double numericValue(const QString& text);

// A value as text: the empty text for Null, whole numbers without a
// fraction, other values in their usual text form.
QString nullToEmpty(const QVariant& value);

// True when one of columns has that name, compared without regard to case.
bool fieldExists(const QString& name, const QStringList& columns);

// The list engines trim blanks as the stored stamps do.
using core::trimBlanks;

} // namespace importer
