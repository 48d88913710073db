#pragma once

#include <QStringList>

namespace core::db {
class Database;
}

namespace core::schema {

struct UpgradeReport {
    QStringList addedColumns;   // "table.column"
    int hashedPasswords = 0;
};

// Brings an older main database up to the current schema in place. Runs on
// every start and changes nothing in a file that is current.
//
// Each later column is probed on its own and added when missing; a failing
// statement is skipped and the upgrade goes on, so a locked table costs only
// its own column. Plain operator passwords left by older versions are
// replaced by their hashes.
UpgradeReport upgradeDatabase(db::Database& database);

// Brings a copy of an older package template up to the package's columns:
// each later column of a package table is added when missing, with no fill
// (the rows that follow carry their own values). A statement that fails (a
// column already there) is passed over. The names of the columns added.
QStringList upgradePackageDatabase(db::Database& database);

} // namespace core::schema
