#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace core::db {
class Database;
}

namespace core::schema {

// The single definition of the main database's tables, used for the
// delivered database, the package template and the start-up upgrade.
//
// Dialect: compared text columns are COLLATE NOCASE, yes/no columns hold
// 1 or 0 (tested with <>0), dates are "yyyy-MM-dd HH:mm:ss" text.

// Where a column lives: most are in both the main database and the package
// template; a few are kept by one side only.
enum class Place { Both, MainOnly, PackageOnly };

struct Column {
    QString name;
    QString declaration; // type, collation and default
    Place place = Place::Both;
};

struct Table {
    QString name;
    QList<Column> columns;
    QString constraints; // table constraints after the columns, may be empty
    bool inPackage;      // also in the export package template
};

// A column that older database files lack; the upgrade adds it.
struct LateColumn {
    QString table;
    QString column;
    QStringList fillStatements; // run after the column was added
};

const QList<Table>& tables();
const QList<LateColumn>& lateColumns();
// Indexes and other statements that follow the tables.
const QStringList& indexStatements();

QString createTableStatement(const Table& table, bool packageTemplate = false);
// The columns of a table in the main database or in the package template.
QList<Column> columnsOf(const Table& table, bool packageTemplate);
// The table of that name; nullptr when there is none.
const Table* findTable(const QString& name);
// CREATE statements for the main database or the package template.
QStringList createStatements(bool packageTemplate);

} // namespace core::schema
