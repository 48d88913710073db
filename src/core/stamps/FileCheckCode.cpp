#include "core/stamps/FileCheckCode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace core {

QString checkCodeOfBytes(const QByteArray& bytes)
{
    // Little-endian 16-bit words, an odd last byte padded with zero. Every
    // word but the last is combined by exclusive or; the last one never
    // counts, so a one- or two-byte file keeps its only word.
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    const qsizetype words = (n + 1) / 2;
    if (words == 1)
        return QLatin1Char(' ') + QString::number(n == 1 ? data[0] : qFromLittleEndian<quint16>(data));

    // The counted words are whole: eight bytes at a time, folded to one
    // word at the end, then the words that remain.
    const qsizetype counted = words >= 2 ? 2 * (words - 1) : 0;
    const qsizetype blocks = counted / 8;
    quint64 wide = 0;
    for (qsizetype i = 0; i < blocks; ++i)
        wide ^= qFromLittleEndian<quint64>(data + 8 * i);
    auto value = static_cast<quint16>(wide ^ (wide >> 16) ^ (wide >> 32) ^ (wide >> 48));
    for (qsizetype at = 8 * blocks; at < counted; at += 2)
        value ^= qFromLittleEndian<quint16>(data + at);
    return QLatin1Char(' ') + QString::number(value);
}

std::optional<QString> FileCheckCode(const QString& path, QString* error)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("文件未找到：%1").arg(shown);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法读取文件：%1").arg(shown);
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("无法读取文件：%1").arg(shown);
        return std::nullopt;
    }
    return checkCodeOfBytes(bytes);
}

} // namespace core
