/*
 * Turns texts and cell values into numbers the way a list's engine would, and numbers back into
 * text. The val() overloads and numericValue() share readDecimal() for decimal text. jetVal() adds
 * blank stripping and the &H/&O radix forms, while foxProVal() only skips leading blanks.
 * isNumeric() accepts just the entries that the radix form or readDecimal() consume whole.
 */
#include "import/ImportValues.h"

#include <cmath>

namespace importer {

namespace {

// Letters count from 10 in either case, so for radix 16 'f' gives 15 while 'g' gives 16 and is
// refused as -1. Characters that are neither digit nor letter stay -1.
int digitValue(QChar c, int radix)
{
    int value = -1;
    if (c >= u'0' && c <= u'9')
        value = c.unicode() - u'0';
    else if (c >= u'a' && c <= u'z')
        value = c.unicode() - u'a' + 10;
    else if (c >= u'A' && c <= u'Z')
        value = c.unicode() - u'A' + 10;
    return value < radix ? value : -1;
}

// "&H..." and "&O...": the engine keeps such numbers in 16 bits when they
// fit 4 hexadecimal digits (so "&HFFFF" is -1), else in 32 bits.
double radixNumber(const QString& text, int start, int radix)
{
    // Digits are read until the first that does not fit the radix. Past 32 bits the running value
    // is returned unsigned, so it never wraps.
    quint64 value = 0;
    bool any = false;
    for (int i = start; i < text.size(); ++i) {
        const int digit = digitValue(text.at(i), radix);
        if (digit < 0)
            break;
        any = true;
        value = value * radix + digit;
        if (value > 0xFFFFFFFFull)
            return static_cast<double>(value);
    }
    if (!any)
        return 0;
    // "&H8000" is 32768, which fits 16 bits and becomes -32768; "&H10000" is 65536 and stays 65536
    // in 32 bits.
    if (value <= 0xFFFF)
        return static_cast<qint16>(static_cast<quint16>(value));
    return static_cast<qint32>(static_cast<quint32>(value));
}

// Reads [sign] digits [. digits] [exponent] from the start of text. Returns
// the number of characters used (0 when no digit was found).
qsizetype readDecimal(const QString& text, bool exponentD, double* result)
{
    qsizetype i = 0;
    QString number;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        number += text.at(i++);
    bool digits = false;
    while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 0x80) {
        number += text.at(i++);
        digits = true;
    }
    if (i < text.size() && text.at(i) == u'.') {
        qsizetype j = i + 1;
        QString fraction;
        while (j < text.size() && text.at(j).isDigit() && text.at(j).unicode() < 0x80)
            fraction += text.at(j++);
        // A point is taken only beside at least one digit: ".5" reads 0.5, while a bare "." is
        // left unread.
        if (digits || !fraction.isEmpty()) {
            number += u'.' + fraction;
            digits = digits || !fraction.isEmpty();
            i = j;
        }
    }
    if (!digits) {
        *result = 0;
        return 0;
    }
    if (i < text.size()) {
        const QChar e = text.at(i).toUpper();
        if (e == u'E' || (exponentD && e == u'D')) {
            qsizetype j = i + 1;
            QString exponent = QStringLiteral("e");
            if (j < text.size() && (text.at(j) == u'+' || text.at(j) == u'-'))
                exponent += text.at(j++);
            bool expDigits = false;
            while (j < text.size() && text.at(j).isDigit() && text.at(j).unicode() < 0x80) {
                exponent += text.at(j++);
                expDigits = true;
            }
            // An exponent letter without digits is not consumed: "1e" reads 1 using one character,
            // which makes isNumeric() refuse "1e".
            if (expDigits) {
                number += exponent;
                i = j;
            }
        }
    }
    *result = number.toDouble();
    return i;
}

double jetVal(const QString& text)
{
    QString packed;
    packed.reserve(text.size());
    for (const QChar c : text) {
        // Only blanks, tabs and line feeds are dropped, so "1 2" reads 12 while a carriage return
        // ends the number.
        if (c != u' ' && c != u'\t' && c != u'\n')
            packed += c;
    }
    if (packed.size() >= 2 && packed.at(0) == u'&') {
        const QChar kind = packed.at(1).toUpper();
        if (kind == u'H')
            return radixNumber(packed, 2, 16);
        if (kind == u'O')
            return radixNumber(packed, 2, 8);
        return 0;
    }
    double result = 0;
    readDecimal(packed, true, &result);
    return result;
}

double foxProVal(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    double result = 0;
    readDecimal(text.mid(start), false, &result);
    return result;
}

} // namespace

double val(const QString& text, ValRules rules)
{
    return rules == ValRules::Jet ? jetVal(text) : foxProVal(text);
}

std::optional<double> val(const QVariant& value, ValRules rules)
{
    if (value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        // Texts, booleans and other types are read by the text rules; a boolean becomes "True" or
        // "False" and so reads 0.
        return val(nullToEmpty(value), rules);
    }
}

bool isNumeric(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    // The radix form needs at least one digit after "&H" or "&O", and every later character must
    // be a digit of that radix.
    if (trimmed.size() >= 3 && trimmed.at(0) == u'&') {
        const QChar kind = trimmed.at(1).toUpper();
        const int radix = kind == u'H' ? 16 : kind == u'O' ? 8 : 0;
        if (radix == 0)
            return false;
        for (qsizetype i = 2; i < trimmed.size(); ++i) {
            if (digitValue(trimmed.at(i), radix) < 0)
                return false;
        }
        return true;
    }
    double ignored = 0;
    // The whole trimmed text must be consumed, so "12abc" and "1 2" are refused even though val()
    // reads 12 from both under Jet rules.
    return readDecimal(trimmed, true, &ignored) == trimmed.size();
}

double numericValue(const QString& text)
{
    return jetVal(text.trimmed());
}

QString nullToEmpty(const QVariant& value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Whole values below 1e15 in magnitude print as integers, so 3.0 gives "3". Other values
        // use 15 significant digits, so 2.5 gives "2.5".
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
            return QString::number(static_cast<qint64>(number));
        return QString::number(number, 'g', 15);
    }
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

bool fieldExists(const QString& name, const QStringList& columns)
{
    for (const QString& column : columns) {
        if (column.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace importer
