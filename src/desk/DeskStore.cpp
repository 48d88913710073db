/*
 * Runs the photographing desk's SQL statements on one shared Database and turns the result rows
 * into the desk's plain structs. A list of sessions is bound one parameter per session, using
 * toParams with Database::placeholders sized from the same list, and an empty list returns an
 * empty result without running any statement. Lookups that may find nothing return a bool and fill
 * an optional out-parameter: false means the statement failed and lastError() holds the reason,
 * while true with an empty optional means no row. Queries that return lists give nullopt on
 * failure, and storeCropSize does its read and its write inside one Transaction.
 */
#include "desk/DeskStore.h"

#include "core/db/Database.h"
#include "core/site/EnabledSessions.h"

namespace desk {

using core::db::Database;
using core::db::Rows;
using core::db::Transaction;

namespace {

// Bind values in the same order as the sessions, so they line up with the placeholders formed from
// the list's size.
QVariantList toParams(const QStringList& values)
{
    QVariantList params;
    params.reserve(values.size());
    for (const QString& value : values)
        params.append(value);
    return params;
}

// Shared by student() and findByEnding(); every name here must also be read by candidateAt.
const QString kCandidateColumns =
    QStringLiteral("[stu_no], [stu_name], [stu_sex], [Exm_Subject], [Test_Room], [cls_no]");

// Reads each field by column name, so the order of kCandidateColumns does not matter.
CandidateRow candidateAt(const Rows& rows, int row)
{
    return {rows.value(row, QStringLiteral("stu_no")).toString(),
            rows.value(row, QStringLiteral("stu_name")).toString(),
            rows.value(row, QStringLiteral("stu_sex")).toString(),
            rows.value(row, QStringLiteral("Exm_Subject")).toString(),
            rows.value(row, QStringLiteral("Test_Room")).toString(),
            rows.value(row, QStringLiteral("cls_no")).toString()};
}

} // namespace

// Shows name, sex, subject and room only; stuNo and clsNo are left out. After each field there is
// a single blank, and each following label adds two more.
QString candidateLine(const CandidateRow& row)
{
    return QStringLiteral("姓名：") + row.name + QStringLiteral(" ") + QStringLiteral("  性别：") + row.sex
        + QStringLiteral(" ") + QStringLiteral("  考试科目：") + row.subject + QStringLiteral(" ")
        + QStringLiteral("  考场：") + row.room;
}

DeskStore::DeskStore(Database& database)
    : m_db(database)
{
}

QString DeskStore::lastError() const
{
    return m_db.lastError();
}

DeskStore::Site DeskStore::computerNo(QString* computerNo)
{
    // Only the first unit row by rowid is read; any further rows are ignored.
    const auto rows = m_db.query(QStringLiteral("SELECT [examunit_computer_no] FROM unit ORDER BY rowid LIMIT 1"));
    if (!rows)
        return Site::Failed;
    if (rows->isEmpty())
        return Site::NoSiteRecord;
    // A value of only spaces counts as missing, but a usable value is returned untrimmed, as
    // stored.
    const QString value = rows->values[0][0].toString();
    if (value.trimmed().isEmpty())
        return Site::NoComputerNo;
    *computerNo = value;
    return Site::Ready;
}

std::optional<QStringList> DeskStore::enabledSessions()
{
    return core::enabledSessions(m_db);
}

std::optional<QStringList> DeskStore::candidatesOf(const QStringList& sessions)
{
    // No sessions match no candidate, so no statement runs.
    if (sessions.isEmpty())
        return QStringList();
    const auto rows = m_db.query(QStringLiteral("SELECT [stu_no] FROM student WHERE [cls_no] IN (%1) ORDER BY [stu_no]")
                                     .arg(Database::placeholders(sessions.size())),
                                 toParams(sessions));
    if (!rows)
        return std::nullopt;
    QStringList numbers;
    for (const auto& row : rows->values)
        numbers.append(row[0].toString());
    return numbers;
}

bool DeskStore::markSessionsStarted(const QStringList& sessions, const QDateTime& now)
{
    // An empty list has nothing to mark and counts as success.
    if (sessions.isEmpty())
        return true;
    // The time binds first because its ? comes before the IN list; sessions {"01","02"} bind as
    // (now, "01", "02").
    QVariantList params{now};
    params += toParams(sessions);
    // Every listed session gets cls_enable=1, but the CASE keeps an existing start time, so only a
    // NULL or empty cls_start_time1 takes now.
    return m_db.exec(
        QStringLiteral("UPDATE class SET cls_enable=1, cls_start_time1="
                       "CASE WHEN cls_start_time1 IS NULL OR cls_start_time1='' THEN ? ELSE cls_start_time1 END "
                       "WHERE [cls_no] IN (%1)")
            .arg(Database::placeholders(sessions.size())),
        params);
}

bool DeskStore::cropSize(std::optional<QSizeF>* size)
{
    // Cleared first, so a failure or a missing row leaves nullopt.
    size->reset();
    const auto rows =
        m_db.query(QStringLiteral("SELECT [photowidth], [photoheight] FROM system ORDER BY rowid LIMIT 1"));
    if (!rows)
        return false;
    // Both columns must be non-null; a row with only one of them gives no size.
    if (!rows->isEmpty() && !rows->values[0][0].isNull() && !rows->values[0][1].isNull())
        *size = QSizeF(rows->values[0][0].toDouble(), rows->values[0][1].toDouble());
    return true;
}

bool DeskStore::storeCropSize(qint64 width, qint64 height)
{
    // The INSERT-or-UPDATE choice rests on a read made inside the same transaction; an early
    // return leaves it uncommitted.
    Transaction transaction(m_db);
    if (!transaction.active())
        return false;
    const auto rows = m_db.query(QStringLiteral("SELECT rowid FROM system ORDER BY rowid LIMIT 1"));
    if (!rows)
        return false;
    // With no settings row one is inserted; otherwise only the first row by rowid is updated, so a
    // second row is never added.
    const bool stored = rows->isEmpty()
        ? m_db.exec(QStringLiteral("INSERT INTO system([photowidth], [photoheight]) VALUES(?,?)"), {width, height})
        : m_db.exec(QStringLiteral("UPDATE system SET [photowidth]=?, [photoheight]=? WHERE rowid=?"),
                    {width, height, rows->values[0][0]});
    // The commit is tried only after the write succeeded.
    return stored && transaction.commit();
}

bool DeskStore::student(const QString& stuNo, std::optional<CandidateRow>* row)
{
    row->reset();
    const auto rows = m_db.query(
        QStringLiteral("SELECT %1 FROM student WHERE [stu_no]=? ORDER BY rowid LIMIT 1").arg(kCandidateColumns),
        {stuNo});
    if (!rows)
        return false;
    if (!rows->isEmpty())
        *row = candidateAt(*rows, 0);
    return true;
}

bool DeskStore::findByEnding(const QStringList& sessions, const QString& typed, std::optional<CandidateRow>* row)
{
    row->reset();
    // Nothing typed or no sessions: success with no row, and no query runs.
    if (sessions.isEmpty() || typed.isEmpty())
        return true;
    // A comparison of the tail instead of LIKE: "%", "_" and "*" typed by
    // the operator are characters of an exam number, not patterns.
    QVariantList params{typed.size(), typed};
    params += toParams(sessions);
    const auto rows =
        m_db.query(QStringLiteral("SELECT %1 FROM student "
                                  "WHERE length([stu_no])>=?1 AND substr([stu_no], -?1)=?2 COLLATE NOCASE "
                                  "AND [cls_no] IN (%2) ORDER BY [stu_no] LIMIT 1")
                       .arg(kCandidateColumns, Database::placeholders(sessions.size())),
                   params);
    // Numbers shorter than the typed text never match, and among several matches the lowest exam
    // number wins.
    if (!rows)
        return false;
    if (!rows->isEmpty())
        *row = candidateAt(*rows, 0);
    return true;
}

std::optional<QStringList> DeskStore::candidatesByIdNumber(const QStringList& sessions, const QString& idNumber)
{
    if (sessions.isEmpty())
        return QStringList();
    // The ID number binds before the sessions, as its ? comes first.
    QVariantList params{idNumber};
    params += toParams(sessions);
    // Every match is returned, so one ID number can give several exam numbers.
    const auto rows = m_db.query(QStringLiteral("SELECT [stu_no] FROM student WHERE [stu_id_no]=? COLLATE NOCASE "
                                                "AND [cls_no] IN (%1) ORDER BY rowid")
                                     .arg(Database::placeholders(sessions.size())),
                                 params);
    if (!rows)
        return std::nullopt;
    QStringList stuNos;
    for (const auto& row : rows->values)
        stuNos.append(row[0].toString());
    return stuNos;
}

std::optional<PhotoCount> DeskStore::photoCount(const QStringList& sessions)
{
    // No sessions: zero photographed out of zero.
    if (sessions.isEmpty())
        return PhotoCount{};
    // count(*) counts all candidates of the sessions; the sum counts those with stu_enabled
    // nonzero, and coalesce turns the NULL sum of an empty set into 0.
    const auto rows = m_db.query(
        QStringLiteral("SELECT count(*), coalesce(sum(iif(stu_enabled<>0,1,0)),0) FROM student WHERE [cls_no] IN (%1)")
            .arg(Database::placeholders(sessions.size())),
        toParams(sessions));
    // An aggregate without GROUP BY yields one row, so an empty result is treated as a failure.
    if (!rows || rows->isEmpty())
        return std::nullopt;
    // Column 1 goes to photographed and column 0 to total; 40 candidates with 25 enabled give {25,
    // 40}.
    return PhotoCount{rows->values[0][1].toLongLong(), rows->values[0][0].toLongLong()};
}

std::optional<QList<PhotoEntry>> DeskStore::photosOf(const QString& stuNo)
{
    const auto rows = m_db.query(
        QStringLiteral("SELECT [photo_id], [photo_time], [photo_name] FROM photo WHERE [stu_no]=? ORDER BY [photo_id]"),
        {stuNo});
    if (!rows)
        return std::nullopt;
    QList<PhotoEntry> photos;
    for (const auto& row : rows->values)
        photos.append({row[0].toLongLong(), row[1].toString(), row[2].toString()});
    return photos;
}

bool DeskStore::filesOf(const QString& stuNo, std::optional<CandidateFiles>* files)
{
    // Cleared first, so a failure or an unknown candidate leaves nullopt.
    files->reset();
    const auto rows = m_db.query(QStringLiteral("SELECT [cls_no], [stu_pic], [stu_picdir], [stu_id_no] FROM student "
                                                "WHERE [stu_no]=? ORDER BY rowid LIMIT 1"),
                                 {stuNo});
    if (!rows)
        return false;
    if (!rows->isEmpty()) {
        const auto& row = rows->values[0];
        *files = CandidateFiles{row[0].toString(), row[1].toString(), row[2].toString(), row[3].toString()};
    }
    return true;
}

bool DeskStore::photoOf(const QString& stuNo, qint64 photoId, std::optional<StoredPhoto>* photo)
{
    photo->reset();
    // Both id and exam number must match, so another candidate's photo id gives no row.
    const auto rows = m_db.query(
        QStringLiteral(
            "SELECT [photo_id], [photo_name], [clipX], [clipY] FROM photo WHERE [photo_id]=? AND [stu_no]=?"),
        {photoId, stuNo});
    if (!rows)
        return false;
    if (!rows->isEmpty()) {
        const auto& row = rows->values[0];
        *photo = StoredPhoto{row[0].toLongLong(), row[1].toString(), row[2].toDouble(), row[3].toDouble()};
    }
    return true;
}

} // namespace desk
