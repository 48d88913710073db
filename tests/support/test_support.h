#pragma once

#include "support/qt_printers.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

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

} // namespace testsupport
