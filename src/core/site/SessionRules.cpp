/*
 * Decides and applies the open state (cls_enable) of class rows and allows at most one open
 * session before it writes. allow, forbid and toggle treat an empty code as Nothing. They count
 * open sessions through openSessionsOtherThan and write through setEnabled. Each failure stores
 * the database's description in m_error for lastError().
 */
#include "core/site/SessionRules.h"

#include "core/db/Database.h"

namespace core {

const QString SessionRules::oneSessionText = QStringLiteral("只能允许一个场次进行摄像，请关闭开启的摄像场次。");

SessionRules::SessionRules(db::Database& database)
    : m_db(database)
{
}

std::optional<QList<SessionRow>> SessionRules::sessions()
{
    // count(student.cls_no) counts only joined students, so a class without candidates gives 0 and
    // is kept only while it is open.
    const auto rows = m_db.query(
        QStringLiteral("SELECT class.cls_no, class.cls_name, class.cls_enable, count(student.cls_no) AS sumnum "
                       "FROM class LEFT JOIN student ON class.cls_no=student.cls_no "
                       "GROUP BY class.cls_no, class.cls_name, class.cls_enable "
                       "HAVING count(student.cls_no)>0 OR class.cls_enable<>0 "
                       "ORDER BY class.cls_no"));
    if (!rows) {
        m_error = m_db.lastError();
        return std::nullopt;
    }
    QList<SessionRow> list;
    for (const QVariantList& row : rows->values)
        list.append({row.value(0).toString(), row.value(1).toString(), row.value(2).toLongLong() != 0,
                     row.value(3).toLongLong()});
    return list;
}

qint64 SessionRules::openSessionsOtherThan(const QString& exceptClsNo)
{
    // An empty code counts every open session; otherwise the given one is left out of the count.
    const QVariant count = exceptClsNo.isEmpty()
        ? m_db.scalar(QStringLiteral("SELECT count(*) FROM class WHERE cls_enable<>0"))
        : m_db.scalar(QStringLiteral("SELECT count(*) FROM class WHERE cls_enable<>0 AND cls_no<>?"), {exceptClsNo});
    if (!count.isValid()) {
        m_error = m_db.lastError();
        return -1;
    }
    return count.toLongLong();
}

SessionRules::Outcome SessionRules::setEnabled(const QString& clsNo, bool enabled)
{
    if (m_db.exec(QStringLiteral("UPDATE class SET cls_enable=? WHERE cls_no=?"), {enabled ? 1 : 0, clsNo}))
        return Outcome::Changed;
    // Saved before the recount, which replaces it if the recount fails too.
    m_error = m_db.lastError();
    // The unique index refuses a second open session that slipped past the
    // check (another program on the same file).
    if (enabled && openSessionsOtherThan(clsNo) > 0)
        return Outcome::Refused;
    // A failed close, or a failed open while no other session is open, is Failed.
    return Outcome::Failed;
}

SessionRules::Outcome SessionRules::allow(const QString& clsNo)
{
    if (clsNo.isEmpty())
        return Outcome::Nothing;
    // Counts all open sessions including clsNo itself, so allowing a session that is already open
    // is Refused.
    const qint64 open = openSessionsOtherThan(QString());
    if (open < 0)
        return Outcome::Failed;
    if (open > 0)
        return Outcome::Refused;
    return setEnabled(clsNo, true);
}

SessionRules::Outcome SessionRules::forbid(const QString& clsNo)
{
    if (clsNo.isEmpty())
        return Outcome::Nothing;
    return setEnabled(clsNo, false);
}

SessionRules::Outcome SessionRules::toggle(const QString& clsNo, bool shownEnabled)
{
    if (clsNo.isEmpty())
        return Outcome::Nothing;
    if (shownEnabled)
        return setEnabled(clsNo, false);
    // Here clsNo is left out of the count: a row shown closed but stored open is opened again
    // rather than refused.
    const qint64 others = openSessionsOtherThan(clsNo);
    if (others < 0)
        return Outcome::Failed;
    if (others > 0)
        return Outcome::Refused;
    return setEnabled(clsNo, true);
}

} // namespace core
