#pragma once

#include "import/WorkbookGlobals.h"

#include <QByteArray>
#include <QHash>
#include <QVariant>
#include <optional>

namespace importer {

// The cells of one worksheet that hold a value. A whole number is a qint64,
// any other number a double, a text, a date or a time a QString; a cell
// without a record, a blank or a formula cell holds none.
struct SheetCells {
    // The used part: one past the last row and the last column that hold a
    // value, never beyond the sheet's DIMENSIONS record.
    int rows = 0;
    int columns = 0;

    QVariant value(int row, int column) const { return values.value(key(row, column)); }

    static quint32 key(int row, int column) { return quint32(row) << 8 | quint32(column); }
    QHash<quint32, QVariant> values;
};

// Reads the worksheet substream that begins at offset of a BIFF8 workbook
// stream (NUMBER, RK, MULRK, LABEL, LABELSST and BOOLERR cells). Only the
// cells present cost memory and time, whatever the DIMENSIONS record
// claims. nullopt with a reason when the substream is damaged: a record
// runs past the stream, a cell lies outside the sheet's dimensions or the
// format's 65,536 rows and 256 columns, or a text refers to a missing
// shared string.
std::optional<SheetCells> readSheetCells(const QByteArray& stream, quint32 offset, const WorkbookGlobals& globals,
                                         QString* error);

// A number shown by a date or time format as the text the import reads:
// "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss" or "hh:mm:ss". whole: the number came
// as a whole number, which has no time of day.
QString dateText(double number, NumberShape shape, bool dates1904, bool whole);

} // namespace importer
