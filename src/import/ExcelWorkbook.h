#pragma once

#include "import/RowSource.h"
#include "import/SheetCells.h"
#include "import/WorkbookGlobals.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace importer {

// An Excel 97-2003 workbook read from its bytes: the container, the global
// records, and the cells of a sheet when they are asked for. Every length,
// offset and index is checked against the bytes read; a damaged workbook
// gives a reason, never a read outside them.
class ExcelWorkbook {
public:
    enum class Failure { Damaged, Encrypted };

    static std::optional<ExcelWorkbook> parse(const QByteArray& file, Failure* failure, QString* reason);

    const WorkbookGlobals& globals() const { return m_globals; }

    // The cells of the sheet of that name (compared without regard to case).
    std::optional<SheetCells> cells(const QString& sheet, QString* error) const;

    // The sheet's cells as a table (the first row names the columns; an
    // empty name becomes F1, F2 ...): the sheet's used part, or the range's
    // cells when a range is given (cells beyond the used part are Null).
    std::optional<SourceTable> table(const QString& sheet, const std::optional<NamedRange>& range,
                                     QString* error) const;

private:
    QByteArray m_stream;
    WorkbookGlobals m_globals;
};

} // namespace importer
