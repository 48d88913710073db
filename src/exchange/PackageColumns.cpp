/*
 * Builds the SQL text for package tables from column lists. insertStatement reuses columnList
 * without an alias and binds one placeholder per column.
 */
#include "exchange/PackageColumns.h"

#include "core/db/Database.h"

namespace exchange {

// For {"a","b"} with alias "t" the result is t.[a],t.[b]; an empty list gives an empty string.
QString columnList(const QStringList& columns, const QString& alias)
{
    QStringList quoted;
    for (const QString& column : columns)
        quoted.append(alias.isEmpty() ? QStringLiteral("[%1]").arg(column)
                                      : QStringLiteral("%1.[%2]").arg(alias, column));
    return quoted.join(u',');
}

QString insertStatement(const QString& table, const QStringList& columns)
{
    return QStringLiteral("INSERT INTO [%1](%2) VALUES(%3)")
        .arg(table, columnList(columns), core::db::Database::placeholders(columns.size()));
}

} // namespace exchange
