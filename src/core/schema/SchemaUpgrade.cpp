/*
 * Upgrades a database in place by adding each missing later column from lateColumns(). For the
 * main database it also runs the index statements and hashes plain user passwords. upgradeDatabase
 * probes each column with columnExists, takes its SQL type from declarationOf, and adds and fills
 * it under a savepoint in addColumn. It collects every result in an UpgradeReport, which
 * logUpgradeReport writes out. upgradePackageDatabase only adds columns, with no fill, and returns
 * their names.
 */
#include "core/schema/SchemaUpgrade.h"
#include "core/schema/Schema.h"

#include "core/db/Database.h"
#include "core/security/PasswordHash.h"

#include <QLoggingCategory>

#include <algorithm>

namespace core::schema {

namespace {

Q_LOGGING_CATEGORY(lcUpgrade, "candicam.schema.upgrade")

// nullopt (with *error when asked) when the table's columns cannot be read; a table that
// does not exist has no columns.
std::optional<bool> columnExists(db::Database& database, const QString& table, const QString& column, QString* error)
{
    const auto rows = database.query(QStringLiteral("PRAGMA table_info([%1])").arg(table));
    if (!rows) {
        if (error)
            *error = database.lastError();
        return std::nullopt;
    }
    return std::any_of(rows->values.cbegin(), rows->values.cend(), [&](const QVariantList& row) {
        return row.value(1).toString().compare(column, Qt::CaseInsensitive) == 0;
    });
}

// Adds one later column and fills it, all or nothing.
bool addColumn(db::Database& database, const LateColumn& late, const QString& declaration, QString* error)
{
    // The savepoint nests inside upgradeDatabase's transaction and, outside one, opens its own, so
    // the ALTER and its fills land together.
    if (!database.exec(QStringLiteral("SAVEPOINT late_column"))) {
        *error = database.lastError();
        return false;
    }
    bool ok =
        database.exec(QStringLiteral("ALTER TABLE [%1] ADD COLUMN [%2] %3").arg(late.table, late.column, declaration));
    // Once one statement fails, ok stays false and the && skips every remaining fill.
    for (const QString& fill : late.fillStatements)
        ok = ok && database.exec(fill);
    // On any failure the error text is read before the cleanup statements run; ROLLBACK TO undoes
    // the ALTER and fills but leaves the savepoint open, so RELEASE follows to drop it.
    if (ok && database.exec(QStringLiteral("RELEASE late_column")))
        return true;
    *error = database.lastError();
    database.exec(QStringLiteral("ROLLBACK TO late_column"));
    database.exec(QStringLiteral("RELEASE late_column"));
    return false;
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
    // A column that tables() does not list is added as TEXT.
    return QStringLiteral("TEXT");
}

void hashPlainPasswords(db::Database& database, UpgradeReport& report)
{
    // Values that already carry the hash tag are skipped, so a second run hashes nothing; each
    // remaining value goes through make, which trims and case-folds it before hashing.
    const auto rows =
        database.query(QStringLiteral("SELECT rowid, user_password FROM users WHERE user_password IS NOT NULL"));
    if (!rows) {
        report.failures.append(QStringLiteral("users: ") + database.lastError());
        return;
    }
    for (const QVariantList& row : rows->values) {
        const QString stored = row.at(1).toString();
        if (PasswordHash::isHash(stored))
            continue;
        const QString hash = PasswordHash::make(stored);
        // An empty hash means the salt or the derivation failed; that row keeps its plain text and
        // is reported by rowid.
        if (hash.isEmpty())
            report.failures.append(QStringLiteral("users.user_password: rowid %1").arg(row.at(0).toLongLong()));
        else if (!database.exec(QStringLiteral("UPDATE users SET user_password=? WHERE rowid=?"), {hash, row.at(0)}))
            report.failures.append(QStringLiteral("users.user_password: ") + database.lastError());
        else
            ++report.hashedPasswords;
    }
}

} // namespace

UpgradeReport upgradeDatabase(db::Database& database)
{
    UpgradeReport report;
    // Without the transaction (a database locked too long) each step still
    // runs on its own, as it can.
    db::Transaction transaction(database);
    if (!transaction.active())
        report.failures.append(QStringLiteral("BEGIN: ") + database.lastError());

    for (const LateColumn& late : lateColumns()) {
        const QString name = late.table + u'.' + late.column;
        QString error;
        const std::optional<bool> exists = columnExists(database, late.table, late.column, &error);
        // A failed probe falls to the failure branch with the probe's error text; an existing
        // column is skipped without any report entry.
        if (exists && *exists)
            continue;
        if (exists && addColumn(database, late, declarationOf(late.table, late.column), &error))
            report.addedColumns.append(name);
        else
            report.failures.append(name + QStringLiteral(": ") + error);
    }
    for (const QString& statement : indexStatements()) {
        if (!database.exec(statement))
            report.failures.append(statement + QStringLiteral(": ") + database.lastError());
    }
    hashPlainPasswords(database, report);

    // After a failed commit the report claims no added columns and no hashed passwords, while the
    // failures, COMMIT included, stay.
    if (transaction.active() && !transaction.commit()) {
        report.failures.append(QStringLiteral("COMMIT: ") + database.lastError());
        report.addedColumns.clear();
        report.hashedPasswords = 0;
    }
    return report;
}

void logUpgradeReport(const UpgradeReport& report)
{
    for (const QString& column : report.addedColumns)
        qCInfo(lcUpgrade, "added column %s", qUtf8Printable(column));
    if (report.hashedPasswords > 0)
        qCInfo(lcUpgrade, "hashed %d plain operator passwords", report.hashedPasswords);
    for (const QString& failure : report.failures)
        qCWarning(lcUpgrade, "failed: %s", qUtf8Printable(failure));
}

QStringList upgradePackageDatabase(db::Database& database)
{
    QStringList added;
    for (const LateColumn& late : lateColumns()) {
        const Table* table = findTable(late.table);
        if (!table || !table->inPackage)
            continue;
        // Only late columns that columnsOf lists for this package table, called with true, are
        // considered; the others are skipped.
        const QList<Column> columns = columnsOf(*table, true);
        const bool inPackage = std::any_of(columns.cbegin(), columns.cend(), [&](const Column& c) {
            return c.name.compare(late.column, Qt::CaseInsensitive) == 0;
        });
        if (!inPackage)
            continue;
        // A probe that fails adds nothing: the package keeps what it has.
        const std::optional<bool> exists = columnExists(database, late.table, late.column, nullptr);
        if (!exists || *exists)
            continue;
        // A failing ALTER is passed over without a message, and its column is not listed.
        if (database.exec(QStringLiteral("ALTER TABLE [%1] ADD COLUMN [%2] %3")
                              .arg(late.table, late.column, declarationOf(late.table, late.column))))
            added.append(late.table + u'.' + late.column);
    }
    return added;
}

} // namespace core::schema
