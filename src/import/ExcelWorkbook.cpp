/*
 * Wraps the Workbook stream of a compound document. parse extracts that stream and its globals
 * once. cells finds a sheet by name without regard to case and decodes it from its stored offset.
 * table cuts a rectangle from those cells: names come from its first row and values from the rows
 * below, with number cells passed through excelNumber.
 */
#include "import/ExcelWorkbook.h"

#include "import/CompoundFile.h"
#include "import/ExcelRowSource.h"
#include "import/SheetCells.h"

#include <algorithm>

namespace importer {

namespace {

// A table larger than this many cells is refused before it is built.
constexpr qint64 kMaxTableCells = qint64(1) << 21;

QVariant cellValue(const QVariant& value)
{
    // Any value that is not a double passes unchanged.
    return value.typeId() == QMetaType::Double ? excelNumber(value.toDouble()) : value;
}

} // namespace

std::optional<ExcelWorkbook> ExcelWorkbook::parse(const QByteArray& file, Failure* failure, QString* reason)
{
    *failure = Failure::Damaged;
    ExcelWorkbook workbook;
    std::optional<QByteArray> stream = readCompoundStream(file, QStringLiteral("Workbook"), reason);
    if (!stream)
        return std::nullopt;
    std::optional<WorkbookGlobals> globals = readWorkbookGlobals(*stream, reason);
    if (!globals)
        return std::nullopt;
    if (globals->encrypted) {
        *failure = Failure::Encrypted;
        return std::nullopt;
    }
    workbook.m_stream = std::move(*stream);
    workbook.m_globals = std::move(*globals);
    return workbook;
}

std::optional<SheetCells> ExcelWorkbook::cells(const QString& sheet, QString* error) const
{
    const auto found = std::find_if(m_globals.sheets.cbegin(), m_globals.sheets.cend(),
                                    [&](const QString& name) { return name.compare(sheet, Qt::CaseInsensitive) == 0; });
    if (found == m_globals.sheets.cend()) {
        *error = QStringLiteral("工作簿中没有工作表%1").arg(sheet);
        return std::nullopt;
    }
    // sheetOffsets is indexed in step with sheets.
    const qsizetype index = found - m_globals.sheets.cbegin();
    QString reason;
    std::optional<SheetCells> cells = readSheetCells(m_stream, m_globals.sheetOffsets.at(index), m_globals, &reason);
    if (!cells)
        *error = QStringLiteral("数据格式错误！工作表%1已损坏：%2").arg(sheet, reason);
    return cells;
}

std::optional<SourceTable> ExcelWorkbook::table(const QString& sheet, const std::optional<NamedRange>& range,
                                                QString* error) const
{
    const std::optional<SheetCells> cells = this->cells(sheet, error);
    if (!cells)
        return std::nullopt;

    // The range's cells beyond the sheet's used part are empty.
    const int firstRow = range ? range->firstRow : 0;
    // Without a range the whole used part is taken. A range that reaches past the last used row is
    // cut there; for example, rows 0..65535 over 120 used rows give 0..119.
    const int lastRow = range ? std::min(range->lastRow, cells->rows - 1) : cells->rows - 1;
    const int firstColumn = range ? range->firstColumn : 0;
    const int lastColumn = range ? range->lastColumn : cells->columns - 1;
    // An empty sheet gives lastRow -1, so it also fails here as having no column names.
    if (firstRow > lastRow || firstColumn > lastColumn) {
        *error = QStringLiteral("工作表%1没有列名").arg(sheet);
        return std::nullopt;
    }
    // The count is made in 64 bits; for example, 65536 rows by 256 columns is 16777216 cells,
    // which is over the limit of 2097152.
    if (qint64(lastRow - firstRow + 1) * (lastColumn - firstColumn + 1) > kMaxTableCells) {
        *error = QStringLiteral("工作表%1的单元格过多").arg(sheet);
        return std::nullopt;
    }

    SourceTable table;
    for (int column = firstColumn; column <= lastColumn; ++column) {
        const QString name = cellValue(cells->value(firstRow, column)).toString();
        // An empty header cell is named by its position in the range; for example, the third
        // column gives F3.
        table.columns.append(name.isEmpty() ? QStringLiteral("F%1").arg(column - firstColumn + 1) : name);
    }
    // The reservation is one row fewer than the span, because the first row holds the names.
    table.rows.reserve(lastRow - firstRow);
    for (int row = firstRow + 1; row <= lastRow; ++row) {
        QVariantList values;
        values.reserve(lastColumn - firstColumn + 1);
        for (int column = firstColumn; column <= lastColumn; ++column)
            values.append(cellValue(cells->value(row, column)));
        table.rows.append(values);
    }
    return table;
}

} // namespace importer
