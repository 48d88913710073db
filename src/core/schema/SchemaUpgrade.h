#pragma once

#include <QStringList>

namespace core::db {
class Database;
}

namespace core::schema {

struct UpgradeReport {
    QStringList addedColumns; // "table.column"
    int hashedPasswords = 0;
    // What could not be done, each with the database's text.
    QStringList failures;
};

// Brings an older main database up to the current schema in place. Runs on
// every start and changes nothing in a file that is current.
//
// The upgrade runs in one transaction. Each later column is probed on its
// own and added together with the statements that fill it, or not at all
// (a later start tries it again); a failing step is reported and the upgrade
// goes on, so a locked table costs only its own column. Plain operator
// passwords left by older versions are replaced by their hashes. When the
// transaction cannot be committed nothing is changed and the report says so.
[[nodiscard]] UpgradeReport upgradeDatabase(db::Database& database);

// Writes what the upgrade added (information) and what failed (warnings)
// to the program's log.
void logUpgradeReport(const UpgradeReport& report);

// Brings a copy of an older package template up to the package's columns:
// each later column of a package table is added when missing, with no fill
// (the rows that follow carry their own values). A statement that fails (a
// column already there) is passed over. The names of the columns added.
QStringList upgradePackageDatabase(db::Database& database);

} // namespace core::schema
