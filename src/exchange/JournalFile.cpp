/*
 * Puts one record file on the disk, reads it back within a size bound and removes it with its
 * folder flushed. Every failure gives a text that names the record by its label and path.
 */
#include "exchange/JournalFile.h"

#include "platform/files/SaveFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace exchange {

JournalFile::JournalFile(QString path, QString label, qint64 maxBytes)
    : m_path(std::move(path))
    , m_label(std::move(label))
    , m_maxBytes(maxBytes)
{
}

bool JournalFile::exists() const
{
    const QFileInfo info(m_path);
    // A link counts as present even when its target is gone, so a dangling link is not taken for a
    // missing record.
    return info.exists() || info.isSymLink();
}

bool JournalFile::write(const QByteArray& bytes, QString* error) const
{
    platform::files::SaveFile::Options options;
    options.mode = 0600;
    options.exactMode = true;
    platform::files::SaveFile file(QFile::encodeName(m_path).toStdString(), options);
    std::string reason;
    bool ok = file.open(&reason);
    // A missing stream or a short write both mark failure, so commit is reached only after every
    // byte was handed to the stream.
    if (ok
        && (!file.stream()
            || std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file.stream())
                != std::size_t(bytes.size()))) {
        reason = "写入失败";
        ok = false;
    }
    if (ok && file.commit(&reason))
        return true;
    *error = QStringLiteral("无法写入%1 %2：%3").arg(m_label, m_path, QString::fromStdString(reason));
    return false;
}

bool JournalFile::read(QByteArray* bytes, QString* error) const
{
    QFile file(m_path);
    const QFileInfo info(m_path);
    // Neither a link nor a pipe or device (whose read would wait for ever).
    if (info.isSymLink() || !info.isFile() || !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取%1 %2：%3").arg(m_label, m_path, file.errorString());
        return false;
    }
    *bytes = file.read(m_maxBytes + 1);
    if (bytes->size() > m_maxBytes) {
        bytes->clear();
        *error = damaged(QStringLiteral("文件过大"));
        return false;
    }
    return true;
}

bool JournalFile::remove(QString* error) const
{
    // No record means nothing to remove, which counts as success.
    if (!exists())
        return true;
    std::string reason;
    // The folder is flushed after the unlink so that the removal itself reaches the disk. Either
    // step failing gives the same error.
    if (QFile::remove(m_path) && platform::files::syncFolderOf(QFile::encodeName(m_path).toStdString(), &reason))
        return true;
    *error = QStringLiteral("无法删除%1 %2").arg(m_label, m_path);
    return false;
}

QString JournalFile::damaged(const QString& why) const
{
    return QStringLiteral("%1 %2 已损坏：%3").arg(m_label, m_path, why);
}

} // namespace exchange
