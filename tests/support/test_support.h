#pragma once

#include "support/PeakMemory.h"
#include "support/qt_printers.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>

namespace core::db {
class Database;
}

namespace testsupport {

// The folder of committed test data (tests/data).
QString dataPath(const QString& relative);

// Reads a whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);

// Writes a whole file, creating parent folders; fails the test on error.
void writeFile(const QString& path, const QByteArray& bytes);

// Copies a folder with everything in it to target (made as needed), so that
// a test reads its own copy rather than the checkout; fails the test on error.
void copyFolder(const QString& source, const QString& target);

// Runs one statement; fails the test, naming the statement and the
// database's error, when it fails.
void exec(core::db::Database& database, const QString& sql, const QVariantList& params = {});

// The first column of the query's first row (invalid without a row); fails
// the test, naming the query and the database's error, when it fails.
QVariant scalar(core::db::Database& database, const QString& sql, const QVariantList& params = {});

} // namespace testsupport
