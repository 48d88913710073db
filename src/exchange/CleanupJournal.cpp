/*
 * Stores a cleanup's session code and photo names as one compact JSON object in a size-capped
 * journal file, and reads it back with every field checked. write turns each photo into a
 * two-string array, stuPicDir first and stuPic second, and read takes the pair back in that order.
 * A missing field, a wrong type, or a pair that is not exactly two strings gives nullopt, with the
 * file's damaged text in *error.
 */
#include "exchange/CleanupJournal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace exchange {

namespace {

// A session of 100,000 candidates with long names stays far below this.
constexpr qint64 kMaxJournalBytes = 64 * 1024 * 1024;

} // namespace

CleanupJournal::CleanupJournal(QString path)
    : m_file(std::move(path), QStringLiteral("清理记录"), kMaxJournalBytes)
{
}

bool CleanupJournal::exists() const
{
    return m_file.exists();
}

bool CleanupJournal::write(const Entry& entry, QString* error) const
{
    QJsonArray photos;
    for (const Photo& photo : entry.photos)
        photos.append(QJsonArray{photo.stuPicDir, photo.stuPic});
    return m_file.write(
        QJsonDocument(QJsonObject{{QStringLiteral("session"), entry.clsNo}, {QStringLiteral("photos"), photos}})
            .toJson(QJsonDocument::Compact),
        error);
}

std::optional<CleanupJournal::Entry> CleanupJournal::read(QString* error) const
{
    QByteArray bytes;
    if (!m_file.read(&bytes, error))
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    const QJsonObject root = document.object();
    const QJsonValue session = root.value(QStringLiteral("session"));
    const QJsonValue photos = root.value(QStringLiteral("photos"));
    // A parse error is reported as the parser's own text. Valid JSON of the wrong shape, such as
    // an array at the top or a number for session, gets the incomplete-content text instead.
    if (!document.isObject() || !session.isString() || !photos.isArray()) {
        *error = m_file.damaged(parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                             : QStringLiteral("内容不完整"));
        return std::nullopt;
    }
    Entry entry;
    entry.clsNo = session.toString();
    for (const QJsonValue& value : photos.toArray()) {
        const QJsonArray pair = value.toArray();
        if (pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isString()) {
            *error = m_file.damaged(QStringLiteral("照片名称无效"));
            return std::nullopt;
        }
        // Photo lists stuPic first, so the pair's second string goes first here.
        entry.photos.append({pair.at(1).toString(), pair.at(0).toString()});
    }
    return entry;
}

bool CleanupJournal::remove(QString* error) const
{
    return m_file.remove(error);
}

} // namespace exchange
