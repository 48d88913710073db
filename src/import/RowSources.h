#pragma once

#include "import/RowSource.h"

#include <QString>
#include <memory>

namespace importer {

// The source for a list file, chosen by its ending without regard to letter
// case: ".mdb" Access, ".xls" Excel, ".dbf" dBase. nullptr with *message
// for endings the import does not read.
std::unique_ptr<RowSource> rowSourceFor(const QString& path, QString* message);

} // namespace importer
