#pragma once

#include <QString>

namespace packagereader {

// Bounds of a package database: rows per table.
struct CopyLimits {
    qint64 maxCandidates = 0; // unit, class and student
    qint64 maxRows = 0;       // photo and status
};

// Checks the package database at source, a file from another computer, and
// copies the rows the merge reads into a new file at copy, made with this
// program's own package schema: the only file of the package that the
// program's database library ever opens. The source is opened read-only and
// as it is (no journal is looked for); a damaged file, a view, a virtual
// table or a trigger where the merge reads, a table beyond the limits or a
// value beyond a sane length refuses it. False with *reason, a whole sentence
// for the operator with the library's detail in brackets; no copy is left
// then.
bool copyPackageDatabase(const QString& source, const QString& copy, const CopyLimits& limits, QString* reason);

} // namespace packagereader
