#include "core/stamps/FileCheckCode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace core {

QString checkCodeOfBytes(const QByteArray& bytes)
{
    // Little-endian 16-bit words, an odd last byte padded with zero. Every
    // word but the last is combined by exclusive or; the last one never
    // counts, so a one- or two-byte file keeps its only word.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    const qsizetype words = (n + 1) / 2;
    auto word = [&](qsizetype i) -> quint16 {
        const quint16 low = data[2 * i];
        const quint16 high = 2 * i + 1 < n ? data[2 * i + 1] : 0;
        return static_cast<quint16>(low | (high << 8));
    };

    quint16 value = 0;
    if (words >= 1)
        value = word(0);
    for (qsizetype i = 1; i + 1 < words; ++i)
        value ^= word(i);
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
