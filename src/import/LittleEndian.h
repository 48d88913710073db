#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

// The fields of the binary list files (compound files, BIFF records, dBase
// headers) are little-endian whatever the machine. The callers have checked
// that the bytes read lie within their buffer.
namespace importer {

inline quint16 u16(const char* at)
{
    return qFromLittleEndian<quint16>(at);
}

inline quint32 u32(const char* at)
{
    return qFromLittleEndian<quint32>(at);
}

inline quint64 u64(const char* at)
{
    return qFromLittleEndian<quint64>(at);
}

inline quint16 u16(const QByteArray& data, qsizetype at)
{
    return u16(data.constData() + at);
}

inline quint32 u32(const QByteArray& data, qsizetype at)
{
    return u32(data.constData() + at);
}

// count characters stored one byte each (Latin-1) or, when wide, as UTF-16
// code units.
inline QString latin1OrUtf16(const char* data, qsizetype count, bool wide)
{
    if (!wide)
        return QString::fromLatin1(data, count);
    QString text(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        text[i] = QChar(u16(data + i * 2));
    return text;
}

} // namespace importer
