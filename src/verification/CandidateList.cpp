/*
 * Manages the candidate recordset that the data environment shares. It opens the recordset for a
 * set of sessions and keeps the statement and parameters, so a later reopen can run the same query
 * and return to a candidate. It finds candidates by exam number or name and renews the position
 * text whenever the position changes. Each environment has a single instance, obtained through
 * instanceOf under a fixed name, and the photo-following base works on the same recordset.
 */
#include "verification/CandidateList.h"

#include "core/db/Database.h"
#include "core/environment/DataEnvironment.h"
#include "verification/VerdictRules.h"

namespace verification {

namespace {

const char kListName[] = "candicam_verification_list";

// Stores the message only when the caller passed an error pointer, and always returns false so
// callers can write `ok || fail(...)`.
bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

CandidateList& CandidateList::of(core::env::DataEnvironment& environment)
{
    return instanceOf<CandidateList>(environment, kListName);
}

CandidateList::CandidateList(core::env::DataEnvironment& environment)
    : PhotoFollowingList(environment, environment.rsComxzks(), kListName)
{
}

core::env::Recordset& CandidateList::candidates() const
{
    return environment().rsComxzks();
}

void CandidateList::positionChanged()
{
    const core::env::Recordset& list = candidates();
    const int count = list.recordCount();
    // An empty list gives 0/0; otherwise the 1-based position and the count follow the label, e.g.
    // 记录：3/25.
    m_statusText = count == 0 ? QStringLiteral("记录：0/0")
                              : QStringLiteral("记录：") + positionText(list.absolutePosition(), count);
}

bool CandidateList::openWith(const QString& sql, const QVariantList& params, QString* error)
{
    core::env::Recordset& list = candidates();
    // Closed first so the old rows are released before the new statement runs; the statement and
    // parameters are kept even when the open fails, so reopen retries the same query.
    list.close();
    m_sql = sql;
    m_params = params;
    return list.open(sql, params) || fail(error, list.lastError());
}

bool CandidateList::openSessions(const QStringList& sessions, bool photographedOnly, QString* error)
{
    // One placeholder per session, filled below from params in the same order.
    QString sql = QStringLiteral("SELECT * FROM student WHERE cls_no IN (%1)")
                      .arg(core::db::Database::placeholders(sessions.size()));
    if (photographedOnly)
        sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM photo WHERE photo.stu_no=student.stu_no)");
    sql += QStringLiteral(" ORDER BY stu_no");
    QVariantList params;
    for (const QString& session : sessions)
        params.append(session);
    return openWith(sql, params, error);
}

bool CandidateList::reopen(const QString& stuNo, QString* error)
{
    // Before any opening there is no statement to rerun, so the closed-object error is reported
    // instead.
    if (m_sql.isEmpty())
        return fail(error, core::env::Connection::closedObjectError());
    if (!openWith(m_sql, m_params, error))
        return false;
    core::env::Recordset& list = candidates();
    // An empty list needs no position; a found candidate becomes current; otherwise the list falls
    // back to its first row.
    if (list.recordCount() == 0 || list.find(QStringLiteral("stu_no"), stuNo))
        return true;
    return list.moveFirst() || fail(error, list.lastError());
}

std::optional<QStringList> CandidateList::allSessions(QString* error) const
{
    core::env::Connection& connection = environment().Conn1();
    const auto rows = connection.query(QStringLiteral("SELECT cls_no FROM class ORDER BY rowid"));
    if (!rows) {
        fail(error, connection.lastError());
        return std::nullopt;
    }
    QStringList sessions;
    for (const QVariantList& row : rows->values)
        sessions.append(row.value(0).toString());
    return sessions;
}

std::optional<CandidateList::Search> CandidateList::locate(const QString& stuNo, const QString& name, QString* error)
{
    if (stuNo.isEmpty() && name.isEmpty())
        return Search::NoInput;
    core::env::Recordset& list = candidates();
    const QString column = stuNo.isEmpty() ? QStringLiteral("stu_name") : QStringLiteral("stu_no");
    if (!list.isOpen()) {
        fail(error, core::env::Connection::closedObjectError());
        return std::nullopt;
    }
    // A pending edit is written before the search leaves the row.
    if (!list.update()) {
        fail(error, list.lastError());
        return std::nullopt;
    }
    if (list.recordCount() == 0)
        return Search::NotFound;
    // The position is saved before the find so a search without a match can put the list back; a
    // position below 1 means no valid row, and the list then goes to its first row instead.
    const int before = list.absolutePosition();
    if (list.find(column, stuNo.isEmpty() ? name : stuNo))
        return Search::Found;
    // Without a match the list stands after its last row; anywhere else the
    // find itself failed.
    if (!list.eof()) {
        fail(error, list.lastError());
        return std::nullopt;
    }
    const bool back = before >= 1 ? list.setAbsolutePosition(before) : list.moveFirst();
    if (!back) {
        fail(error, list.lastError());
        return std::nullopt;
    }
    return Search::NotFound;
}

} // namespace verification
