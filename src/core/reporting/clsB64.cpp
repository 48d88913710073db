/*
 * Turns a file into Base64 text in three steps that fileText chains: Load reads the whole file or
 * reports why not, Encode produces Base64 bytes, and ByteArrayToString widens them into a QString.
 */
#include "core/reporting/clsB64.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace core {

bool clsB64::Load(const QString& path, QByteArray& bytes, QString* error) const
{
    const QString shown = QDir::toNativeSeparators(path);
    // Each failure fills *error only when a pointer is given, with %1 replaced by the path in
    // native separators, and returns false.
    auto fail = [&](const QString& message) {
        if (error)
            *error = message.arg(shown);
        return false;
    };
    // A directory or a missing path fails here, before any open is tried.
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("文件未找到：%1"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("无法读取文件：%1"));
    QByteArray read = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("无法读取文件：%1"));
    if (read.isEmpty())
        return fail(QStringLiteral("文件为空：%1"));
    // bytes is changed only on success.
    bytes = std::move(read);
    return true;
}

void clsB64::Encode(const QByteArray& source, QByteArray& target) const
{
    target = source.toBase64(QByteArray::Base64Encoding);
}

void clsB64::ByteArrayToString(const QByteArray& bytes, QString& text) const
{
    text = QString::fromLatin1(bytes);
}

std::optional<QString> clsB64::fileText(const QString& path, QString* error) const
{
    QByteArray fileBytes;
    if (!Load(path, fileBytes, error))
        return std::nullopt;
    QByteArray codeBytes;
    Encode(fileBytes, codeBytes);
    QString text;
    ByteArrayToString(codeBytes, text);
    return text;
}

} // namespace core
