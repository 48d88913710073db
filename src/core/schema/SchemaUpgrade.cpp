#include "core/schema/SchemaUpgrade.h"
#include "core/schema/Schema.h"

#include "core/db/Database.h"
#include "core/security/PasswordHash.h"

#include <algorithm>

namespace core::schema {

namespace {

bool columnExists(db::Database& database, const QString& table, const QString& column)
{
    return database.prepare(QStringLiteral("SELECT [%1] FROM [%2] LIMIT 0").arg(column, table)) != nullptr;
}

QString declarationOf(const QString& table, const QString& column)
{
    for (const Table& t : tables()) {
        if (t.name.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        const auto found = std::find_if(t.columns.cbegin(), t.columns.cend(), [&](const Column& c) {
            return c.name.compare(column, Qt::CaseInsensitive) == 0;
        });
        if (found != t.columns.cend())
            return found->declaration;
    }
    return QStringLiteral("TEXT");
}

int hashPlainPasswords(db::Database& database)
{
    const auto rows = database.query(QStringLiteral("SELECT rowid, user_password FROM users WHERE user_password IS NOT NULL"));
    if (!rows)
        return 0;
    int hashed = 0;
    for (const QVariantList& row : rows->values) {
        const QString stored = row.at(1).toString();
        if (PasswordHash::isHash(stored))
            continue;
        const QString hash = PasswordHash::make(stored);
        if (!hash.isEmpty()
            && database.exec(QStringLiteral("UPDATE users SET user_password=? WHERE rowid=?"), {hash, row.at(0)}))
            ++hashed;
    }
    return hashed;
}

} // namespace

UpgradeReport upgradeDatabase(db::Database& database)
{
    UpgradeReport report;
    for (const LateColumn& late : lateColumns()) {
        if (columnExists(database, late.table, late.column))
            continue;
        const bool added = database.exec(QStringLiteral("ALTER TABLE [%1] ADD COLUMN [%2] %3")
                                             .arg(late.table, late.column, declarationOf(late.table, late.column)));
        if (!added)
            continue;
        report.addedColumns.append(late.table + u'.' + late.column);
        for (const QString& fill : late.fillStatements)
            database.exec(fill);
    }
    for (const QString& statement : indexStatements())
        database.exec(statement);
    report.hashedPasswords = hashPlainPasswords(database);
    return report;
}

QStringList upgradePackageDatabase(db::Database& database)
{
    QStringList added;
    for (const LateColumn& late : lateColumns()) {
        const Table* table = findTable(late.table);
        if (!table || !table->inPackage)
            continue;
        const QList<Column> columns = columnsOf(*table, true);
        const bool inPackage = std::any_of(columns.cbegin(), columns.cend(), [&](const Column& c) {
            return c.name.compare(late.column, Qt::CaseInsensitive) == 0;
        });
        if (!inPackage || columnExists(database, late.table, late.column))
            continue;
        if (database.exec(QStringLiteral("ALTER TABLE [%1] ADD COLUMN [%2] %3")
                              .arg(late.table, late.column, declarationOf(late.table, late.column))))
            added.append(late.table + u'.' + late.column);
    }
    return added;
}

} // namespace core::schema
