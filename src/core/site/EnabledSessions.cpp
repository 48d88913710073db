/*
 * Lists the codes of sessions whose cls_enable is nonzero, sorted by code, as text; a failed query
 * gives nullopt, never an empty list.
 */
#include "core/site/EnabledSessions.h"

#include "core/db/Database.h"

namespace core {

std::optional<QStringList> enabledSessions(db::Database& database)
{
    const auto rows = database.query(QStringLiteral("SELECT cls_no FROM class WHERE cls_enable<>0 ORDER BY cls_no"));
    if (!rows)
        return std::nullopt;
    QStringList sessions;
    for (const QVariantList& row : rows->values)
        sessions.append(row.at(0).toString());
    return sessions;
}

} // namespace core
