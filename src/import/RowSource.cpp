/*
 * Finds a column by name, ignoring letter case; the first match wins.
 */
#include "import/RowSource.h"

namespace importer {

int SourceTable::columnIndex(const QString& name) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace importer
