#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace core {

// The frame every server message shares: the declaration, <root>, one line per
// element and </root>, each line ended by CR LF. Values are XML character data
// with &, < and > written as entity references; there are no attributes and no
// nesting below root.
class ReportMessage {
public:
    ReportMessage& add(const QString& element, const QString& value);
    QString text() const;

    static QString escape(const QString& value);

private:
    QString m_elements;
};

// Value forms shared by the messages. A value that is missing (Null in the
// database) is the empty text.
namespace reportvalue {

// "yyyy-M-d HH:mm:ss": month and day without leading zeros, 24-hour clock.
QString time(const std::optional<QDateTime>& value);
// "True" or "False".
QString boolean(const std::optional<bool>& value);
QString integer(const std::optional<qint64>& value);
// A single-precision column (crop offsets in twips), as its shortest text.
QString single(const std::optional<double>& value);

} // namespace reportvalue

} // namespace core
