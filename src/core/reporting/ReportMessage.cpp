/*
 * Builds the XML text of a report message. Each add() appends one escaped element line, and text()
 * wraps the lines in the declaration and root. The reportvalue helpers give the field types their
 * text forms, with a missing value as empty text.
 */
#include "core/reporting/ReportMessage.h"

namespace core {

namespace {
const QString CrLf = QStringLiteral("\r\n");
}

ReportMessage& ReportMessage::add(const QString& element, const QString& value)
{
    // add("stat", "a<b") appends "<stat>a&lt;b</stat>" and CR LF; only the value is escaped, never
    // the element name.
    m_elements += u'<' + element + u'>' + escape(value) + QStringLiteral("</") + element + u'>' + CrLf;
    return *this;
}

QString ReportMessage::text() const
{
    return QStringLiteral("<?xml version='1.0' ?>") + CrLf + QStringLiteral("<root>") + CrLf + m_elements
        + QStringLiteral("</root>") + CrLf;
}

QString ReportMessage::escape(const QString& value)
{
    // Photos travel as long Base64 values that never need escaping.
    if (!value.contains(u'&') && !value.contains(u'<') && !value.contains(u'>'))
        return value;
    // Quotes are left as they are, since values only ever appear as element content, never in
    // attributes.
    QString escaped;
    escaped.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case u'&':
            escaped += QStringLiteral("&amp;");
            break;
        case u'<':
            escaped += QStringLiteral("&lt;");
            break;
        case u'>':
            escaped += QStringLiteral("&gt;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

namespace reportvalue {

QString time(const std::optional<QDateTime>& value)
{
    if (!value || !value->isValid())
        return {};
    // The fifth day of the third month prints as 3-5, with no leading zeros, followed by the
    // 24-hour time.
    return value->toString(QStringLiteral("yyyy-M-d HH:mm:ss"));
}

QString boolean(const std::optional<bool>& value)
{
    if (!value)
        return {};
    return *value ? QStringLiteral("True") : QStringLiteral("False");
}

QString integer(const std::optional<qint64>& value)
{
    return value ? QString::number(*value) : QString();
}

// Rounding through float first drops the widening noise; a stored 1.100000024 prints as 1.1.
QString single(const std::optional<double>& value)
{
    // Seven significant digits: what a single-precision value holds.
    return value ? QString::number(static_cast<double>(static_cast<float>(*value)), 'g', 7) : QString();
}

} // namespace reportvalue

} // namespace core
