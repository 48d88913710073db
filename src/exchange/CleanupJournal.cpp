#include "exchange/CleanupJournal.h"

#include "platform/files/SaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace exchange {

namespace {

// A session of 100,000 candidates with long names stays far below this.
constexpr qint64 kMaxJournalBytes = 64 * 1024 * 1024;

QString damaged(const QString& path, const QString& why)
{
    return QStringLiteral("清理记录 %1 已损坏：%2").arg(path, why);
}

} // namespace

CleanupJournal::CleanupJournal(QString path)
    : m_path(std::move(path))
{
}

bool CleanupJournal::exists() const
{
    const QFileInfo info(m_path);
    return info.exists() || info.isSymLink();
}

bool CleanupJournal::write(const Entry& entry, QString* error) const
{
    QJsonArray photos;
    for (const Photo& photo : entry.photos)
        photos.append(QJsonArray{photo.stuPicDir, photo.stuPic});
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("session"), entry.clsNo}, {QStringLiteral("photos"), photos}})
            .toJson(QJsonDocument::Compact);

    platform::files::SaveFile::Options options;
    options.mode = 0600;
    options.exactMode = true;
    platform::files::SaveFile file(QFile::encodeName(m_path).toStdString(), options);
    std::string reason;
    bool ok = file.open(&reason);
    if (ok
        && (!file.stream()
            || std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), file.stream())
                != std::size_t(bytes.size()))) {
        reason = "写入失败";
        ok = false;
    }
    if (ok && file.commit(&reason))
        return true;
    *error = QStringLiteral("无法写入清理记录 %1：%2").arg(m_path, QString::fromStdString(reason));
    return false;
}

std::optional<CleanupJournal::Entry> CleanupJournal::read(QString* error) const
{
    QFile file(m_path);
    if (QFileInfo(m_path).isSymLink() || !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取清理记录 %1：%2").arg(m_path, file.errorString());
        return std::nullopt;
    }
    if (file.size() > kMaxJournalBytes) {
        *error = damaged(m_path, QStringLiteral("文件过大"));
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxJournalBytes + 1), &parseError);
    const QJsonObject root = document.object();
    const QJsonValue session = root.value(QStringLiteral("session"));
    const QJsonValue photos = root.value(QStringLiteral("photos"));
    if (!document.isObject() || !session.isString() || !photos.isArray()) {
        *error = damaged(m_path,
                         parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                      : QStringLiteral("内容不完整"));
        return std::nullopt;
    }
    Entry entry;
    entry.clsNo = session.toString();
    for (const QJsonValue& value : photos.toArray()) {
        const QJsonArray pair = value.toArray();
        if (pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isString()) {
            *error = damaged(m_path, QStringLiteral("照片名称无效"));
            return std::nullopt;
        }
        entry.photos.append({pair.at(1).toString(), pair.at(0).toString()});
    }
    return entry;
}

bool CleanupJournal::remove(QString* error) const
{
    if (!exists())
        return true;
    std::string reason;
    if (QFile::remove(m_path) && platform::files::syncFolderOf(QFile::encodeName(m_path).toStdString(), &reason))
        return true;
    *error = QStringLiteral("无法删除清理记录 %1").arg(m_path);
    return false;
}

} // namespace exchange
